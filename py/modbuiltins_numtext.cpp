// bin, hex and oct: integer text through the string formatting code, so their
// errors are its errors: bin(x) is "{:#b}".format(x), hex(x) is "%#x" % x and
// oct(x) is "%#o" % x.
#include "py/builtin.h"
#include "py/objstr.h"
#include "py/runtime.h"

static ol_obj_t builtin_bin(ol_obj_t x) {
    ol_obj_t args[2] = {ol_obj_new_qstr(OL_QSTR__0x7b__0x3a__0x23_b_0x7d_), x};
    return ol_obj_str_format(2, args, nullptr);
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_bin_obj, builtin_bin);

static ol_obj_t builtin_hex(ol_obj_t x) {
    return ol_binary_op(OL_BINARY_OP_MODULO, ol_obj_new_qstr(OL_QSTR__0x25__0x23_x), x);
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_hex_obj, builtin_hex);

static ol_obj_t builtin_oct(ol_obj_t x) {
    return ol_binary_op(OL_BINARY_OP_MODULO, ol_obj_new_qstr(OL_QSTR__0x25__0x23_o), x);
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_oct_obj, builtin_oct);
