// The stream protocol's native helpers and the Python methods every stream
// type shares: reads that grow their buffer, text reads that count UTF-8
// characters, line reads, writes with an offset and a length, seek, tell,
// flush, close and the context-manager pair.
#include "py/stream.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Builds the file methods on a per-type record of read, write and ioctl functions. A method first
// has ol_get_stream_raise check that the operation exists, then calls the record directly or
// through ol_stream_rw, which looks the record up again without checking it. Seek, flush and close
// all go through stream_ioctl. Reads and writes return None when the stream would block before
// anything was transferred, and other stream errors become OSError. Received bytes gather in a
// vstr, which new_result turns into str or bytes according to the stream's is_text.
const ol_stream_p_t *ol_get_stream(ol_obj_t obj) {
    return static_cast<const ol_stream_p_t *>(ol_proto_get(0, obj));
}

// needed is a mask of OL_STREAM_OP_ bits, and only the requested operations are tested, so a
// read-only stream passes a read check. The result is not null.
const ol_stream_p_t *ol_get_stream_raise(ol_obj_t obj, int needed) {
    const ol_stream_p_t *s = ol_get_stream(obj);
    if (s == nullptr || ((needed & OL_STREAM_OP_READ) && s->read == nullptr) ||
        ((needed & OL_STREAM_OP_WRITE) && s->write == nullptr) ||
        ((needed & OL_STREAM_OP_IOCTL) && s->ioctl == nullptr)) {
        ol_raise_OSError_msg(OL_ERROR_TEXT("stream operation not supported"));
    }
    return s;
}

// The caller must have checked the stream with ol_get_stream_raise, as the record is used here
// without a null test. A size of 0 returns 0 without calling the stream.
ol_uint_t ol_stream_rw(ol_obj_t stream, void *buf_in, ol_uint_t size, int *errcode, int flags) {
    byte *buf = static_cast<byte *>(buf_in);
    const ol_stream_p_t *s = ol_get_stream(stream);
    ol_uint_t done = 0;
    *errcode = 0;
    while (size > 0) {
        ol_uint_t n = (flags & OL_STREAM_RW_WRITE) ? s->write(stream, buf, size, errcode)
                                                   : s->read(stream, buf, size, errcode);
        if (n == OL_STREAM_ERROR) {
            // If 6 of 10 bytes arrive and the next call would block, the result is 6 with the
            // error cleared. The caller meets the would-block condition only on a call that moves
            // nothing. Other errors are returned even after progress, without the count.
            if (*errcode == OL_EAGAIN && done > 0) {
                *errcode = 0;
                return done;
            }
            return OL_STREAM_ERROR;
        }
        if (n == 0) {
            break;
        }
        done += n;
        buf += n;
        size -= n;
        if (flags & OL_STREAM_RW_ONCE) {
            break;
        }
    }
    return done;
}

// The write flag is added whatever the caller passes, so the buffer only ever reaches the stream's
// write function, which takes it as const. That is why the const_cast does not lead to a change of
// the data.
ol_obj_t ol_stream_write(ol_obj_t stream, const void *buf, size_t len, int flags) {
    ol_get_stream_raise(stream, OL_STREAM_OP_WRITE);
    int err;
    ol_uint_t n = ol_stream_rw(stream, const_cast<void *>(buf), len, &err, flags | OL_STREAM_RW_WRITE);
    if (n == OL_STREAM_ERROR) {
        if (err == OL_EAGAIN) {
            return ol_const_none;
        }
        ol_raise_OSError(err);
    }
    return ol_obj_new_int_from_uint(n);
}

void ol_stream_write_adaptor(void *self, const char *buf, size_t len) {
    ol_stream_write(ol_obj_from_ptr(self), buf, len, OL_STREAM_RW_WRITE);
}

// Turns a failed request into OSError, so the callers need no error path of their own.
static ol_uint_t stream_ioctl(ol_obj_t stream, ol_uint_t request, uintptr_t arg) {
    const ol_stream_p_t *s = ol_get_stream_raise(stream, OL_STREAM_OP_IOCTL);
    int err;
    ol_uint_t r = s->ioctl(stream, request, arg, &err);
    if (r == OL_STREAM_ERROR) {
        ol_raise_OSError(err);
    }
    return r;
}

ol_int_t ol_stream_seek(ol_obj_t stream, int32_t offset, int whence) {
    // The record works in both directions: it carries the request in, and the stream replaces
    // offset with the resulting position. It lives in this frame, so its address is valid only
    // during the call.
    ol_stream_seek_t seek = {offset, whence};
    stream_ioctl(stream, OL_STREAM_SEEK, reinterpret_cast<uintptr_t>(&seek));
    return seek.offset;
}

void ol_stream_flush(ol_obj_t stream) { stream_ioctl(stream, OL_STREAM_FLUSH, 0); }
void ol_stream_close(ol_obj_t stream) { stream_ioctl(stream, OL_STREAM_CLOSE, 0); }

// The bytes of one UTF-8 character announced by its lead byte; invalid lead
// bytes count as five, as continuation bytes cannot start a character.
static size_t utf8_char_len(byte lead) {
    // The tests run upwards, so each needs only an upper bound: 0xc3 gives 2, 0xe2 gives 3 and
    // 0xf0 gives 4.
    if (lead < 0x80) return 1;
    if (lead < 0xc0) return 5;
    if (lead < 0xe0) return 2;
    if (lead < 0xf0) return 3;
    if (lead < 0xf8) return 4;
    return 5;
}

static ol_obj_t new_result(const ol_stream_p_t *s, vstr_t *vstr) {
    if (s->is_text) {
        return ol_obj_new_str_from_vstr(vstr);
    }
    return ol_obj_new_bytes_from_vstr(vstr);
}

// read() to the end: 256-byte steps.
static ol_obj_t stream_readall(ol_obj_t stream, const ol_stream_p_t *s) {
    vstr_t vstr;
    vstr_init(&vstr, 256);
    for (;;) {
        int err;
        // Reads straight into a freshly added tail and then cuts off what was not filled, so
        // vstr.len counts only received bytes. After a read of 100 bytes, 156 are cut. A short
        // read does not end the loop; only 0 or an error does.
        char *p = vstr_add_len(&vstr, 256);
        ol_uint_t n = s->read(stream, p, 256, &err);
        if (n == OL_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, 256);
            if (err == OL_EAGAIN) {
                // None tells "nothing available yet" apart from the empty result at the end of the
                // stream. If bytes have already arrived, they are returned instead.
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return ol_const_none;
                }
                break;
            }
            ol_raise_OSError(err);
        }
        vstr_cut_tail_bytes(&vstr, 256 - n);
        if (n == 0) {
            break;
        }
    }
    return new_result(s, &vstr);
}

static ol_obj_t stream_read(size_t n_args, const ol_obj_t *args) {
    const ol_stream_p_t *s = ol_get_stream_raise(args[0], OL_STREAM_OP_READ);
    // A missing, None or negative size means reading to the end.
    ol_int_t want = n_args > 1 && args[1] != ol_const_none ? ol_obj_get_int(args[1]) : -1;
    if (want < 0) {
        return stream_readall(args[0], s);
    }
    vstr_t vstr;
    vstr_init(&vstr, static_cast<size_t>(want));
    int err;
    if (!s->is_text) {
        char *p = vstr_add_len(&vstr, static_cast<size_t>(want));
        ol_uint_t n = ol_stream_rw(args[0], p, static_cast<ol_uint_t>(want), &err, OL_STREAM_RW_READ);
        if (n == OL_STREAM_ERROR) {
            vstr_clear(&vstr);
            if (err == OL_EAGAIN) {
                return ol_const_none;
            }
            ol_raise_OSError(err);
        }
        vstr_cut_tail_bytes(&vstr, static_cast<size_t>(want) - n);
        return new_result(s, &vstr);
    }
    // Text: want counts characters. Read what the missing characters need at
    // least, then count complete characters in what arrived.
    size_t chars_done = 0;  // complete characters before `scan`
    size_t scan = 0;        // byte offset of the next lead byte
    // The byte length the buffer should reach in total, not an increment. It starts at one byte
    // per character, the least they can take, so the loop does not read past the last wanted
    // character.
    size_t need = static_cast<size_t>(want);
    while (chars_done < static_cast<size_t>(want)) {
        size_t have = vstr.len;
        size_t more = need > have ? need - have : 0;
        if (more == 0) {
            break;
        }
        char *p = vstr_add_len(&vstr, more);
        ol_uint_t n = ol_stream_rw(args[0], p, static_cast<ol_uint_t>(more), &err, OL_STREAM_RW_READ);
        if (n == OL_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, more);
            if (err == OL_EAGAIN) {
                // ol_stream_rw reports this error only when its own call moved nothing, but
                // earlier passes may have left bytes here, and those are returned.
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return ol_const_none;
                }
                break;
            }
            ol_raise_OSError(err);
        }
        vstr_cut_tail_bytes(&vstr, more - n);
        if (n == 0) {
            break;  // the stream ended, possibly inside a character
        }
        // Count the characters now complete; `need` becomes the bytes the rest
        // would take if each were one byte long.
        while (scan < vstr.len && chars_done < static_cast<size_t>(want)) {
            size_t len = utf8_char_len(static_cast<byte>(vstr.buf[scan]));
            // The character is still incomplete. scan stays on its lead byte, so the next pass
            // measures it again with more bytes present.
            if (scan + len > vstr.len) {
                break;
            }
            scan += len;
            chars_done++;
        }
        // The full length of the character that has only partly arrived, or 0 when the buffer ends
        // on a character boundary.
        size_t pending = scan < vstr.len ? utf8_char_len(static_cast<byte>(vstr.buf[scan])) : 0;
        size_t after = static_cast<size_t>(want) - chars_done;
        // Take want 3 and the characters a, é and €, of 1, 2 and 3 bytes. The first 3 bytes
        // complete two characters, so need is 3 + 1 = 4. The fourth byte announces a 3-byte
        // character, so need becomes 3 + 3 + 1 - 1 = 6, and the last 2 bytes are read.
        need = scan + (after == 0 ? 0 : (pending > 0 ? pending + after - 1 : after));
    }
    return new_result(s, &vstr);
}
constexpr ol_obj_fun_builtin_var_t ol_stream_read_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(1, 2, false), {.var = stream_read}};

// The buffer's window given by [offset,] max_len arguments after the buffer.
static void buffer_window(size_t n_args, const ol_obj_t *args, ol_buffer_info_t *info) {
    // Without numbers the window is the whole buffer. A negative number becomes huge in the cast
    // to size_t: as a length it selects all that remains, as an offset it is clamped to the end
    // and leaves nothing.
    size_t max_len = info->len;
    size_t off = 0;
    if (n_args == 3) {
        max_len = static_cast<size_t>(ol_obj_get_int_truncated(args[2]));
    } else if (n_args == 4) {
        off = static_cast<size_t>(ol_obj_get_int_truncated(args[2]));
        max_len = static_cast<size_t>(ol_obj_get_int_truncated(args[3]));
        if (off > info->len) {
            off = info->len;
        }
    }
    info->buf = static_cast<byte *>(info->buf) + off;
    info->len -= off;
    // Compared after the offset is taken off, so the window cannot pass the buffer's end: 10 bytes
    // with offset 4 and length 20 leave 6.
    if (max_len < info->len) {
        info->len = max_len;
    }
}

static ol_obj_t stream_transfer(size_t n_args, const ol_obj_t *args, bool write) {
    ol_get_stream_raise(args[0], write ? OL_STREAM_OP_WRITE : OL_STREAM_OP_READ);
    ol_buffer_info_t info;
    // The access is the reverse of the stream's direction: a write reads from the buffer, and a
    // readinto fills it.
    ol_get_buffer_raise(args[1], &info, write ? OL_BUFFER_READ : OL_BUFFER_WRITE);
    // write(buf, max_len) and readinto(buf, nbytes) have one number: a length.
    buffer_window(n_args, args, &info);
    int err;
    ol_uint_t n = ol_stream_rw(args[0], info.buf, static_cast<ol_uint_t>(info.len), &err,
                               write ? OL_STREAM_RW_WRITE : OL_STREAM_RW_READ);
    if (n == OL_STREAM_ERROR) {
        if (err == OL_EAGAIN) {
            return ol_const_none;
        }
        ol_raise_OSError(err);
    }
    return ol_obj_new_int_from_uint(n);
}

static ol_obj_t stream_readinto(size_t n_args, const ol_obj_t *args) { return stream_transfer(n_args, args, false); }
// At most three arguments are accepted, so the offset form of buffer_window is reached only by
// write, which takes four.
constexpr ol_obj_fun_builtin_var_t ol_stream_readinto_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(2, 3, false), {.var = stream_readinto}};

static ol_obj_t stream_write_method(size_t n_args, const ol_obj_t *args) { return stream_transfer(n_args, args, true); }
constexpr ol_obj_fun_builtin_var_t ol_stream_write_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(2, 4, false), {.var = stream_write_method}};

static ol_obj_t stream_readline(size_t n_args, const ol_obj_t *args) {
    const ol_stream_p_t *s = ol_get_stream_raise(args[0], OL_STREAM_OP_READ);
    ol_int_t max = n_args > 1 && args[1] != ol_const_none ? ol_obj_get_int(args[1]) : -1;
    vstr_t vstr;
    vstr_init(&vstr, 16);
    // The limit counts bytes, for text streams too, and a limit of 0 returns an empty result
    // without reading.
    while (max < 0 || vstr.len < static_cast<size_t>(max)) {
        char *p = vstr_add_len(&vstr, 1);
        int err;
        // One byte at a time, because bytes taken beyond the newline could not be given back to
        // the stream.
        ol_uint_t n = s->read(args[0], p, 1, &err);
        if (n == OL_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, 1);
            if (err == OL_EAGAIN) {
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return ol_const_none;
                }
                break;
            }
            ol_raise_OSError(err);
        }
        if (n == 0) {
            vstr_cut_tail_bytes(&vstr, 1);
            break;
        }
        // The newline is already in the buffer and stays in the result, so a blank line has length
        // 1 and differs from the end of the stream.
        if (*p == '\n') {
            break;
        }
    }
    return new_result(s, &vstr);
}
constexpr ol_obj_fun_builtin_var_t ol_stream_readline_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(1, 2, false), {.var = stream_readline}};

static ol_obj_t readline_1(ol_obj_t self) { return stream_readline(1, &self); }

// None, from a stream that would block, counts as empty too. Iteration and readlines therefore
// stop there just as they do at the end.
static bool is_empty_line(ol_obj_t line) {
    if (line == ol_const_none) {
        return true;
    }
    size_t len;
    ol_obj_str_get_data(line, &len);
    return len == 0;
}

ol_obj_t ol_stream_unbuffered_iter(ol_obj_t self) {
    ol_obj_t line = readline_1(self);
    return is_empty_line(line) ? OL_OBJ_STOP_ITERATION : line;
}

static ol_obj_t stream_readlines(ol_obj_t self) {
    ol_obj_t lines = ol_obj_new_list(0, nullptr);
    for (;;) {
        ol_obj_t line = readline_1(self);
        if (is_empty_line(line)) {
            return lines;
        }
        ol_obj_list_append(lines, line);
    }
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_stream_unbuffered_readlines_obj, stream_readlines);

static ol_obj_t stream_seek_method(size_t n_args, const ol_obj_t *args) {
    ol_int_t offset = ol_obj_get_int(args[1]);
    int whence = n_args > 2 ? static_cast<int>(ol_obj_get_int(args[2])) : 0;
    // A negative absolute position is refused before the stream sees it. With another whence the
    // offset may be negative.
    if (whence == 0 && offset < 0) {
        ol_raise_OSError(OL_EINVAL);
    }
    return ol_obj_new_int_from_uint(static_cast<ol_uint_t>(ol_stream_seek(args[0], offset, whence)));
}
constexpr ol_obj_fun_builtin_var_t ol_stream_seek_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(2, 3, false), {.var = stream_seek_method}};

static ol_obj_t stream_tell(ol_obj_t self) {
    // A move of 0 from the current position (whence 1) changes nothing, but makes the stream
    // report where it is.
    return ol_obj_new_int_from_uint(static_cast<ol_uint_t>(ol_stream_seek(self, 0, 1)));
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_stream_tell_obj, stream_tell);

static ol_obj_t stream_flush_method(ol_obj_t self) {
    ol_stream_flush(self);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_stream_flush_obj, stream_flush_method);

static ol_obj_t stream_close_method(ol_obj_t self) {
    ol_stream_close(self);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_stream_close_obj, stream_close_method);

// Takes self and up to three exception arguments, which it ignores. It returns None, which is
// false, so an exception raised in the with block carries on.
static ol_obj_t stream___exit__(size_t, const ol_obj_t *args) { return stream_close_method(args[0]); }
constexpr ol_obj_fun_builtin_var_t ol_stream___exit___obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(1, 4, false), {.var = stream___exit__}};

OL_DEFINE_CONST_FUN_OBJ_1(ol_identity_obj, ol_identity);
