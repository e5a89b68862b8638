// The stream protocol of files, serial channels and in-memory streams.
// FIXME: streams arrive with the virtual filesystem; until then iterating a
// stream-kind object is refused.
#include "py/runtime.h"

ol_obj_t ol_stream_unbuffered_iter(ol_obj_t) {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("stream iteration"));
}
