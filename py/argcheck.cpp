// Argument validators shared by native functions.
#include "py/obj.h"
#include "py/runtime.h"

void ol_arg_raise_out_of_range(qstr arg_name) {
    ol_raise_IndexError_varg(OL_ERROR_TEXT("%q out of range"), arg_name);
}
