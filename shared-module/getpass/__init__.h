// Reading a line from the console without echo, for passwords.
#pragma once

#include "py/obj.h"

// The typed line as a str; CTRL-C raises KeyboardInterrupt and CTRL-D on an
// empty line EOFError.
ol_obj_t shared_module_getpass_getpass(const ol_print_t *prompt_sink, ol_obj_t prompt);
