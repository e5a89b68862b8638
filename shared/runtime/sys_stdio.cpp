// sys.stdin, sys.stdout and sys.stderr: text streams over the console. Reads
// block for each byte and turn CR (Enter) into LF; writes are cooked (LF goes
// out as CR LF). The stream operations have the stream protocol's shape
// (count or -1 with an errno) under the generic stream methods.
#include "shared/runtime/sys_stdio.h"

#include <cstring>

#include "py/olhal.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/objdict.h"
#include "py/stream.h"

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

ol_obj_t stdio_close(ol_obj_t self) { return self; }
OL_DEFINE_CONST_FUN_OBJ_1(stdio_close_obj, stdio_close);

void stdio_print(const ol_print_t *print, ol_obj_t self, ol_print_kind_t) {
    ol_printf(print, "<io.%q %d>", static_cast<qstr>(ol_obj_get_type(self)->name), as_stdio(self)->fd);
}

// The generic stream methods over the operations above; close does nothing,
// since the console outlives every program.
constexpr ol_rom_map_elem_t stdio_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&ol_identity_obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&ol_stream___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&stdio_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&ol_stream_read_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&ol_stream_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_readline), OL_ROM_PTR(&ol_stream_readline_obj)},
    {OL_ROM_QSTR(OL_QSTR_readlines), OL_ROM_PTR(&ol_stream_unbuffered_readlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&ol_stream_write_obj)},
};
OL_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_table);

constexpr ol_stream_p_t stdio_stream_p = {0, sys_stdio_read, sys_stdio_write, sys_stdio_ioctl, true, false, false, false};

}  // namespace

OL_DEFINE_CONST_OBJ_TYPE(sys_stdio_type, OL_QSTR_TextIOWrapper, OL_TYPE_FLAG_NONE,
                         print, stdio_print,
                         protocol, &stdio_stream_p,
                         locals_dict, &stdio_locals_dict);

constinit const sys_stdio_obj_t ol_sys_stdin_obj = {{&sys_stdio_type}, 0};
constinit const sys_stdio_obj_t ol_sys_stdout_obj = {{&sys_stdio_type}, 1};
constinit const sys_stdio_obj_t ol_sys_stderr_obj = {{&sys_stdio_type}, 2};
