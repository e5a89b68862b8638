// The members of digitalio's enumeration classes.
#pragma once

#include "shared-bindings/util/enum.h"

// Gives the members external linkage, so other files can compare an object with their addresses or
// hand them out as values.
extern const vl_enum_obj_t digitalio_direction_input_obj;
extern const vl_enum_obj_t digitalio_direction_output_obj;
extern const vl_enum_obj_t digitalio_pull_up_obj;
extern const vl_enum_obj_t digitalio_pull_down_obj;
extern const vl_enum_obj_t digitalio_drive_mode_push_pull_obj;
extern const vl_enum_obj_t digitalio_drive_mode_open_drain_obj;
