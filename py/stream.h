// The stream protocol: the read/write/ioctl record that every file-like type
// (files, serial channels, in-memory streams) puts in its protocol slot, the
// native helpers built on it, and the Python methods that every stream type
// shares in its method table.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// Results of read and write: a count, or OL_STREAM_ERROR with *errcode set to
// an errno value (OL_EAGAIN: nothing available now).
constexpr ol_uint_t OL_STREAM_ERROR = static_cast<ol_uint_t>(-1);
constexpr int OL_EAGAIN = 11;
constexpr int OL_EINVAL = 22;

// ioctl requests.
constexpr ol_uint_t OL_STREAM_FLUSH = 1;
constexpr ol_uint_t OL_STREAM_SEEK = 2;
constexpr ol_uint_t OL_STREAM_CLOSE = 4;

// The argument of OL_STREAM_SEEK; on success offset holds the new position.
struct ol_stream_seek_t {
    int32_t offset;
    int whence;
};

struct ol_stream_p_t {
    uint16_t name;  // 0: the protocol of streams
    ol_uint_t (*read)(ol_obj_t obj, void *buf, ol_uint_t size, int *errcode);
    ol_uint_t (*write)(ol_obj_t obj, const void *buf, ol_uint_t size, int *errcode);
    ol_uint_t (*ioctl)(ol_obj_t obj, ol_uint_t request, uintptr_t arg, int *errcode);
    bool is_text;
    // Set by the USB serial type; no stream operation reads them.
    bool pyserial_readinto_compatibility;
    bool pyserial_read_compatibility;
    bool pyserial_dont_return_none_compatibility;
};

// Operations ol_get_stream_raise needs.
constexpr int OL_STREAM_OP_READ = 1;
constexpr int OL_STREAM_OP_WRITE = 2;
constexpr int OL_STREAM_OP_IOCTL = 4;

// Flags of ol_stream_rw.
constexpr int OL_STREAM_RW_READ = 0;
constexpr int OL_STREAM_RW_WRITE = 2;
constexpr int OL_STREAM_RW_ONCE = 1;

const ol_stream_p_t *ol_get_stream(ol_obj_t obj);
// Raises OSError "stream operation not supported" when an operation is missing.
const ol_stream_p_t *ol_get_stream_raise(ol_obj_t obj, int needed);
// Transfers until size is done, the stream ends (0) or an error; EAGAIN after
// some progress counts as success. With OL_STREAM_RW_ONCE the first partial
// transfer returns.
ol_uint_t ol_stream_rw(ol_obj_t stream, void *buf, ol_uint_t size, int *errcode, int flags);
// The count written as an int object, or None when the stream would block.
ol_obj_t ol_stream_write(ol_obj_t stream, const void *buf, size_t len, int flags);
// These raise OSError with the stream's errno.
ol_int_t ol_stream_seek(ol_obj_t stream, int32_t offset, int whence);
void ol_stream_flush(ol_obj_t stream);
void ol_stream_close(ol_obj_t stream);
// A print sink's function whose data is a stream object (from ol_obj_to_ptr).
void ol_stream_write_adaptor(void *self, const char *buf, size_t len);

// The shared Python methods.
extern const ol_obj_fun_builtin_var_t ol_stream_read_obj;
extern const ol_obj_fun_builtin_var_t ol_stream_readinto_obj;
extern const ol_obj_fun_builtin_var_t ol_stream_readline_obj;
extern const ol_obj_fun_builtin_fixed_t ol_stream_unbuffered_readlines_obj;
extern const ol_obj_fun_builtin_var_t ol_stream_write_obj;
extern const ol_obj_fun_builtin_var_t ol_stream_seek_obj;
extern const ol_obj_fun_builtin_fixed_t ol_stream_tell_obj;
extern const ol_obj_fun_builtin_fixed_t ol_stream_flush_obj;
extern const ol_obj_fun_builtin_fixed_t ol_stream_close_obj;
extern const ol_obj_fun_builtin_var_t ol_stream___exit___obj;
extern const ol_obj_fun_builtin_fixed_t ol_identity_obj;
