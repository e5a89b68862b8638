// Generator and coroutine objects: a byte-code frame kept on the heap between
// resumptions, with the pending-exception word that marks a running generator.
#pragma once

#include "py/code_state.h"

struct ol_obj_gen_instance_t {
    ol_obj_base_t base;
    // None when idle, null while running, else an exception to throw in at the
    // next resumption.
    ol_obj_t pend_exc;
    // Its ip is null once the generator has finished.
    ol_code_state_t code_state;
};

extern const ol_obj_type_t ol_type_gen_wrap;
extern const ol_obj_type_t ol_type_coro_wrap;
extern const ol_obj_type_t ol_type_gen_instance;
extern const ol_obj_type_t ol_type_coro_instance;

ol_vm_return_kind_t ol_obj_gen_resume(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value,
                                      ol_obj_t *ret_val);
