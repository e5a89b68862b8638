// The class statement's builder: runs the class body with a fresh local
// namespace, then calls the metaclass (type, or the type of the first base)
// with the name, the bases and that namespace.
#include "py/builtin.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {
// The caller's namespace comes back also when the body raises.
struct locals_restore_t {
    nlr_jump_callback_node_t node;  // first, so the node is the context
    ol_obj_dict_t *saved;
};
}  // namespace

static void restore_locals(void *ctx) { ol_locals_set(static_cast<locals_restore_t *>(ctx)->saved); }

static ol_obj_t builtin___build_class__(size_t n_args, const ol_obj_t *args) {
    locals_restore_t restore;
    restore.saved = ol_locals_get();
    nlr_push_jump_callback(&restore.node, restore_locals);
    ol_obj_t namespace_dict = ol_obj_new_dict(0);
    ol_locals_set(ol_obj_to_ptr<ol_obj_dict_t>(namespace_dict));
    ol_obj_t cell = ol_call_function_0(args[0]);
    nlr_pop_jump_callback(true);

    ol_obj_t meta = n_args == 2 ? ol_obj_from_ptr(&ol_type_type) : ol_obj_from_ptr(ol_obj_get_type(args[2]));
    ol_obj_t meta_args[3] = {args[1], ol_obj_new_tuple(n_args - 2, args + 2), namespace_dict};
    ol_obj_t cls = ol_call_function_n_kw(meta, 3, 0, meta_args);
    if (ol_obj_is_type(cell, &ol_type_cell)) {
        ol_obj_to_ptr<ol_obj_cell_t>(cell)->obj = cls;
    }
    return cls;
}
OL_DEFINE_CONST_FUN_OBJ_VAR(ol_builtin___build_class___obj, 2, builtin___build_class__);
