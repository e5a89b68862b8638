// The supervisor module's objects: the single Runtime instance, the RunReason
// enumeration and the status-bar type.
#pragma once

#include "py/obj.h"
#include "shared-module/supervisor/StatusBar.h"

extern const ol_obj_type_t supervisor_runtime_type;
extern const ol_obj_base_t supervisor_runtime_obj;
extern const ol_obj_type_t supervisor_run_reason_type;
extern const ol_obj_type_t supervisor_status_bar_type;

// The RunReason member of a run reason value.
ol_obj_t supervisor_run_reason_member(uint8_t reason);
