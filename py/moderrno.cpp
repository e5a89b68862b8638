// The errno module: the error numbers the firmware raises, and errorcode,
// a constant dict from each number to its name. The texts OSError prints
// for them live with the exception types.
#include "py/objdict.h"
#include "py/objmodule.h"

#define OL_ERRNO_LIST(X)                                                                          \
    X(EPERM, 1) X(ENOENT, 2) X(EIO, 5) X(EBADF, 9) X(EAGAIN, 11) X(ENOMEM, 12) X(EACCES, 13)     \
    X(EEXIST, 17) X(ENODEV, 19) X(EISDIR, 21) X(EINVAL, 22) X(ENOSPC, 28) X(EROFS, 30)            \
    X(EOPNOTSUPP, 95) X(ECONNRESET, 104) X(ENOBUFS, 105) X(ECONNREFUSED, 111) X(EADDRINUSE, 112) \
    X(ECONNABORTED, 113) X(ETIMEDOUT, 116) X(EHOSTUNREACH, 118) X(EINPROGRESS, 119)               \
    X(EALREADY, 120) X(ENOTCONN, 128)

#define OL_ERRNO_NAME_ENTRY_(name, number) {OL_ROM_INT(number), OL_ROM_QSTR(OL_QSTR_##name)},
constexpr ol_rom_map_elem_t errorcode_table[] = {OL_ERRNO_LIST(OL_ERRNO_NAME_ENTRY_)};
// Integer keys: the map must not take the interned-string fast path.
constexpr ol_map_t errorcode_map() {
    ol_map_t map = ol_map_fixed(errorcode_table);
    map.all_keys_are_qstrs = 0;
    return map;
}
constexpr ol_obj_dict_t errorcode_dict = {{&ol_type_dict}, errorcode_map()};

#define OL_ERRNO_ENTRY_(name, number) {OL_ROM_QSTR(OL_QSTR_##name), OL_ROM_INT(number)},
constexpr ol_rom_map_elem_t errno_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_errno)},
    OL_ERRNO_LIST(OL_ERRNO_ENTRY_)
    {OL_ROM_QSTR(OL_QSTR_errorcode), OL_ROM_PTR(&errorcode_dict)},
};
OL_DEFINE_CONST_DICT(errno_globals, errno_globals_table);
extern const ol_obj_module_t ol_module_errno;
OL_DEFINE_CONST_MODULE(ol_module_errno, errno_globals);
