// The sys module. Its constant globals hold what never changes and the
// records of the run's argv and modules, which live in the VM state; path,
// which Python may assign, lives there too and is reached through the
// module's attribute hook.
#include <cstring>

#include "py/nlr.h"
#include "py/objattrtuple.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/olcformat.h"
#include "py/port_obligations.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/version.h"

// A str constant in flash; its hash is computed on first use.
#define OL_DEFINE_CONST_STR(obj_name, text)                                          \
    constexpr byte obj_name##_data[] = text;                                         \
    constexpr ol_obj_str_t obj_name = {{&ol_type_str}, 0, sizeof(obj_name##_data) - 1, obj_name##_data}

OL_DEFINE_CONST_STR(sys_version_obj, "3.4.0; Velmora " VELMORA_VERSION_STRING " on " VELMORA_BUILD_DATE);
OL_DEFINE_CONST_STR(sys_machine_obj, "Raspberry Pi Pico 2 with rp2350a");

constexpr ol_rom_obj_tuple_t<3> sys_version_info_obj = {
    {&ol_type_tuple}, 3, {OL_ROM_INT(3), OL_ROM_INT(4), OL_ROM_INT(0)}};
constexpr ol_rom_obj_tuple_t<4> sys_impl_version_obj = {
    {&ol_type_tuple},
    4,
    {OL_ROM_INT(VELMORA_VERSION_MAJOR), OL_ROM_INT(VELMORA_VERSION_MINOR), OL_ROM_INT(VELMORA_VERSION_MICRO),
     OL_ROM_QSTR(OL_QSTR_)}};
constexpr uint16_t sys_impl_fields[] = {OL_QSTR_name, OL_QSTR_version, OL_QSTR__machine, OL_QSTR__olc};
constexpr ol_rom_obj_attrtuple_t<4> sys_implementation_obj = {
    {&ol_type_attrtuple},
    4,
    {OL_ROM_QSTR(OL_QSTR_velmora), OL_ROM_PTR(&sys_impl_version_obj), OL_ROM_PTR(&sys_machine_obj),
     OL_ROM_INT(OL_OLC_SYS_IMPL_VALUE)},
    sys_impl_fields};

static ol_obj_t sys_exit(size_t n_args, const ol_obj_t *args) {
    if (n_args == 0) {
        nlr_raise(ol_obj_new_exception(&ol_type_SystemExit));
    }
    nlr_raise(ol_obj_new_exception_arg1(&ol_type_SystemExit, args[0]));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

// 2147483647 as a constant big integer in flash: two 16-bit digits that
// nothing may grow or free.
constexpr mpz_dig_t sys_maxsize_dig[] = {0xffff, 0x7fff};
constexpr ol_obj_int_t sys_maxsize_obj = {{&ol_type_int}, {0, 1, 2, 2, const_cast<mpz_dig_t *>(sys_maxsize_dig)}};

// argv and modules are the records of the run in the VM state.
constexpr ol_rom_map_elem_t sys_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_sys)},
    {OL_ROM_QSTR(OL_QSTR_argv), OL_ROM_PTR(&OL_STATE_VM(ol_sys_argv))},
    {OL_ROM_QSTR(OL_QSTR_version), OL_ROM_PTR(&sys_version_obj)},
    {OL_ROM_QSTR(OL_QSTR_version_info), OL_ROM_PTR(&sys_version_info_obj)},
    {OL_ROM_QSTR(OL_QSTR_implementation), OL_ROM_PTR(&sys_implementation_obj)},
    {OL_ROM_QSTR(OL_QSTR_platform), OL_ROM_QSTR(OL_QSTR_Zephyr)},
    {OL_ROM_QSTR(OL_QSTR_byteorder), OL_ROM_QSTR(OL_QSTR_little)},
    {OL_ROM_QSTR(OL_QSTR_maxsize), OL_ROM_PTR(&sys_maxsize_obj)},
    {OL_ROM_QSTR(OL_QSTR_exit), OL_ROM_PTR(&sys_exit_obj)},
    {OL_ROM_QSTR(OL_QSTR_stdin), OL_ROM_PTR(&ol_sys_stdin_obj)},
    {OL_ROM_QSTR(OL_QSTR_stdout), OL_ROM_PTR(&ol_sys_stdout_obj)},
    {OL_ROM_QSTR(OL_QSTR_stderr), OL_ROM_PTR(&ol_sys_stderr_obj)},
    {OL_ROM_QSTR(OL_QSTR_modules), OL_ROM_PTR(&OL_STATE_VM(ol_loaded_modules_dict))},
};
OL_DEFINE_CONST_DICT(sys_globals, sys_globals_table);
OL_DEFINE_CONST_MODULE(ol_module_sys, sys_globals);

// The names of sys that Python may assign, parallel to the state slots.
static constexpr uint16_t sys_mutable_keys[] = {OL_QSTR_path, 0};

void ol_module_sys_attr(qstr attr, ol_obj_t *dest) {
    ol_module_generic_attr(attr, dest, sys_mutable_keys, &OL_STATE_VM(ol_sys_path));
}
