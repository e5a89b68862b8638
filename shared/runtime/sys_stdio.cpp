// sys.stdin, sys.stdout and sys.stderr: text streams over the console. Reads
// block for each byte and turn CR (Enter) into LF; writes are cooked (LF goes
// out as CR LF). The stream operations have the stream protocol's shape
// (count or -1 with an errno) so the generic stream methods can take them
// over; until those exist this file carries the methods the console needs.
#include "shared/runtime/sys_stdio.h"

#include <cstring>

#include "py/objdict.h"
#include "py/objlist.h"
#include "py/vstr.h"
#include "py/objstr.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

constexpr int STDIO_EPERM = 1;
constexpr int STDIO_EINVAL = 22;
constexpr ol_uint_t STREAM_ERROR = static_cast<ol_uint_t>(-1);
constexpr uintptr_t STREAM_POLL = 3;
constexpr uintptr_t STREAM_CLOSE = 4;

const sys_stdio_obj_t *as_stdio(ol_obj_t o) { return ol_obj_to_ptr<const sys_stdio_obj_t>(o); }

}  // namespace

ol_uint_t sys_stdio_read(ol_obj_t self, void *buf, ol_uint_t size, int *errcode) {
    if (as_stdio(self)->fd != 0) {
        *errcode = STDIO_EPERM;
        return STREAM_ERROR;
    }
    char *out = static_cast<char *>(buf);
    for (ol_uint_t i = 0; i < size; i++) {
        int c = ol_hal_stdin_rx_chr();
        out[i] = static_cast<char>(c == '\r' ? '\n' : c);
    }
    return size;
}

ol_uint_t sys_stdio_write(ol_obj_t self, const void *buf, ol_uint_t size, int *errcode) {
    int fd = as_stdio(self)->fd;
    if (fd != 1 && fd != 2) {
        *errcode = STDIO_EPERM;
        return STREAM_ERROR;
    }
    ol_hal_stdout_tx_strn_cooked(static_cast<const char *>(buf), size);
    return size;
}

ol_uint_t sys_stdio_ioctl(ol_obj_t, ol_uint_t request, uintptr_t arg, int *errcode) {
    if (request == STREAM_POLL) {
        return ol_hal_stdio_poll(arg);
    }
    if (request == STREAM_CLOSE) {
        return 0;
    }
    *errcode = STDIO_EINVAL;
    return STREAM_ERROR;
}

namespace {

// Raises the errno of a failed operation (taken after it ran).
void check(ol_uint_t r, const int *errcode) {
    if (r == STREAM_ERROR) {
        ol_raise_OSError(*errcode);
    }
}

// Reads one character (all its UTF-8 bytes) into vstr.
void read_char(ol_obj_t self, vstr_t *vstr) {
    int err = 0;
    char c;
    check(sys_stdio_read(self, &c, 1, &err), &err);
    vstr_add_byte(vstr, static_cast<byte>(c));
    byte lead = static_cast<byte>(c);
    int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    while (more-- > 0) {
        check(sys_stdio_read(self, &c, 1, &err), &err);
        vstr_add_byte(vstr, static_cast<byte>(c));
    }
}

ol_obj_t stdio_read(size_t n_args, const ol_obj_t *args) {
    ol_int_t n = n_args > 1 && args[1] != ol_const_none ? ol_obj_get_int(args[1]) : -1;
    vstr_t vstr;
    vstr_init(&vstr, n > 0 ? n : 16);
    if (n < 0) {
        // The console never ends: this reads until the interpreter is interrupted.
        for (;;) {
            read_char(args[0], &vstr);
        }
    }
    for (ol_int_t i = 0; i < n; i++) {
        read_char(args[0], &vstr);
    }
    return ol_obj_new_str_from_vstr(&vstr);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_read_obj, 1, 2, stdio_read);

ol_obj_t stdio_readinto(size_t n_args, const ol_obj_t *args) {
    ol_buffer_info_t bufinfo;
    ol_get_buffer_raise(args[1], &bufinfo, OL_BUFFER_WRITE);
    size_t len = bufinfo.len;
    if (n_args > 2) {
        size_t max = static_cast<size_t>(ol_obj_get_int(args[2]));
        len = max < len ? max : len;
    }
    int err = 0;
    ol_uint_t r = sys_stdio_read(args[0], bufinfo.buf, len, &err);
    check(r, &err);
    return ol_obj_new_small_int(static_cast<ol_int_t>(r));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_readinto_obj, 2, 3, stdio_readinto);

ol_obj_t read_line(ol_obj_t self, ol_int_t max) {
    vstr_t vstr;
    vstr_init(&vstr, 16);
    int err = 0;
    while (max < 0 || static_cast<ol_int_t>(vstr.len) < max) {
        char c;
        check(sys_stdio_read(self, &c, 1, &err), &err);
        vstr_add_byte(&vstr, static_cast<byte>(c));
        if (c == '\n') {
            break;
        }
    }
    return ol_obj_new_str_from_vstr(&vstr);
}

ol_obj_t stdio_readline(size_t n_args, const ol_obj_t *args) {
    ol_int_t max = n_args > 1 && args[1] != ol_const_none ? ol_obj_get_int(args[1]) : -1;
    return read_line(args[0], max);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_readline_obj, 1, 2, stdio_readline);

// Lines until an empty one; on the console that means until interrupted.
ol_obj_t stdio_readlines(ol_obj_t self) {
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    for (;;) {
        ol_obj_t line = read_line(self, -1);
        size_t len;
        ol_obj_str_get_data(line, &len);
        if (len == 0) {
            return list;
        }
        ol_obj_list_append(list, line);
    }
}
OL_DEFINE_CONST_FUN_OBJ_1(stdio_readlines_obj, stdio_readlines);

ol_obj_t stdio_write(size_t n_args, const ol_obj_t *args) {
    ol_buffer_info_t bufinfo;
    ol_get_buffer_raise(args[1], &bufinfo, OL_BUFFER_READ);
    size_t len = bufinfo.len;
    if (n_args > 2) {
        size_t max = static_cast<size_t>(ol_obj_get_int(args[2]));
        len = max < len ? max : len;
    }
    int err = 0;
    ol_uint_t r = sys_stdio_write(args[0], bufinfo.buf, len, &err);
    check(r, &err);
    return ol_obj_new_small_int(static_cast<ol_int_t>(r));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_write_obj, 2, 3, stdio_write);

ol_obj_t stdio_close(ol_obj_t self) { return self; }
OL_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, stdio_close);

ol_obj_t stdio_enter(ol_obj_t self) { return self; }
OL_DEFINE_CONST_FUN_OBJ_1(stdio_enter_obj, stdio_enter);

ol_obj_t stdio_exit(size_t, const ol_obj_t *) { return ol_const_none; }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stdio_exit_obj, 1, 4, stdio_exit);

void stdio_print(const ol_print_t *print, ol_obj_t self, ol_print_kind_t) {
    ol_printf(print, "<io.%q %d>", static_cast<qstr>(ol_obj_get_type(self)->name), as_stdio(self)->fd);
}

constexpr ol_rom_map_elem_t stdio_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&stdio_enter_obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&stdio_exit_obj)},
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&stdio_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&stdio_read_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&stdio_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_readline), OL_ROM_PTR(&stdio_readline_obj)},
    {OL_ROM_QSTR(OL_QSTR_readlines), OL_ROM_PTR(&stdio_readlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&stdio_write_obj)},
};
OL_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_table);

}  // namespace

OL_DEFINE_CONST_OBJ_TYPE(sys_stdio_type, OL_QSTR_TextIOWrapper, OL_TYPE_FLAG_NONE,
                         print, stdio_print,
                         locals_dict, &stdio_locals_dict);

constinit const sys_stdio_obj_t ol_sys_stdin_obj = {{&sys_stdio_type}, 0};
constinit const sys_stdio_obj_t ol_sys_stdout_obj = {{&sys_stdio_type}, 1};
constinit const sys_stdio_obj_t ol_sys_stderr_obj = {{&sys_stdio_type}, 2};
