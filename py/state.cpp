// The one global interpreter state record.
#include "py/state.h"

ol_state_ctx_t ol_state_ctx;
