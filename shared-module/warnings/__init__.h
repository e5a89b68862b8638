// The warnings filter: one global action, kept in the interpreter's thread
// state across program runs. The prompt's completion sets it to ignore while
// it probes attributes.
#pragma once

#include <cstdint>

#include "py/obj.h"

enum warnings_action_t : uint8_t {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
};

warnings_action_t common_hal_warnings_get_action();
void common_hal_warnings_set_action(warnings_action_t action);
// category is Warning or a subclass: ignored, raised or printed to the
// console as "Category: message" by the filter.
void common_hal_warnings_warn(ol_obj_t message, ol_obj_t category);
