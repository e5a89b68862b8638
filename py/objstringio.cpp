// StringIO and BytesIO over the stream protocol. The buffer of a stream made
// from a str or bytes is a fixed window on that object's data (kept alive by
// ref_obj) until the first write; writes past the end fill the gap with zero
// bytes.
#include "py/objstringio.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

// Serves both stream types with one set of functions; the type object decides whether getvalue
// returns str or bytes. Reads and writes share a single position, which may lie past the end of
// the data: a read there returns nothing, and a write fills the gap. A write first makes a
// borrowed buffer the stream's own. Closing releases the buffer and leaves vstr null, which
// check_open turns into an error for later reads, writes, seeks, flushes and getvalue calls.
static ol_obj_stringio_t *as_stringio(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_stringio_t>(o); }

static void check_open(const ol_obj_stringio_t *self) {
    if (self->vstr == nullptr) {
        ol_raise_ValueError(OL_ERROR_TEXT("I/O operation on closed file"));
    }
}

static void stringio_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<io.%q 0x%x>", static_cast<qstr>(as_stringio(self_in)->base.type->name),
              static_cast<unsigned>(ol_obj_word(self_in)));
}

static ol_uint_t stringio_read(ol_obj_t self_in, void *buf, ol_uint_t size, int *) {
    ol_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    // This test must come before the subtraction below, which is unsigned and would wrap for a
    // position past the end. Returning 0 signals end of data.
    if (self->pos >= self->vstr->len) {
        return 0;
    }
    ol_uint_t left = static_cast<ol_uint_t>(self->vstr->len) - self->pos;
    // With 5 bytes stored and the position at 3, a request for 10 is cut to 2 and the position
    // ends at 5.
    if (size > left) {
        size = left;
    }
    std::memcpy(buf, self->vstr->buf + self->pos, size);
    self->pos += size;
    return size;
}

// A borrowed buffer becomes the stream's own before it is changed.
static void take_ownership(ol_obj_stringio_t *self) {
    // A null ref_obj means the buffer already belongs to the stream, so repeated writes copy
    // nothing here.
    if (self->ref_obj == OL_OBJ_NULL) {
        return;
    }
    // Pointer and length are saved first because vstr_init replaces both. The old bytes stay valid
    // during the copy since ref_obj still holds their owner.
    const char *data = self->vstr->buf;
    size_t len = self->vstr->len;
    vstr_init(self->vstr, len + 1);
    vstr_add_strn(self->vstr, data, len);
    // Cleared only after the copy. From here on stringio_ioctl knows that closing must free the
    // buffer.
    self->ref_obj = OL_OBJ_NULL;
}

static ol_uint_t stringio_write(ol_obj_t self_in, const void *buf, ol_uint_t size, int *errcode) {
    ol_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    take_ownership(self);
    ol_uint_t end = self->pos + size;
    // Unsigned addition wraps on overflow, so an end below the position means the sum did not fit.
    // The check comes before the buffer or position changes.
    if (end < self->pos) {
        *errcode = 27;  // EFBIG: past the end of the address range
        return OL_STREAM_ERROR;
    }
    vstr_t *v = self->vstr;
    if (end > v->len) {
        size_t old_len = v->len;
        // Growing may move the buffer, so v->buf is read again afterwards. With length 3, position
        // 5 and size 2, end is 7: four bytes are added, bytes 3 and 4 are zeroed and the data goes
        // to 5 and 6.
        vstr_add_len(v, end - old_len);
        if (self->pos > old_len) {
            std::memset(v->buf + old_len, 0, self->pos - old_len);
        }
    }
    std::memcpy(v->buf + self->pos, buf, size);
    self->pos = end;
    return size;
}

static ol_uint_t stringio_ioctl(ol_obj_t self_in, ol_uint_t request, uintptr_t arg, int *errcode) {
    ol_obj_stringio_t *self = as_stringio(self_in);
    // Closing is exempt from the check, so a stream may be closed twice, for instance by hand
    // inside a with block.
    if (request != OL_STREAM_CLOSE) {
        check_open(self);
    }
    switch (request) {
        case OL_STREAM_SEEK: {
            ol_stream_seek_t *s = reinterpret_cast<ol_stream_seek_t *>(arg);
            ol_uint_t ref = s->whence == 1 ? self->pos : s->whence == 2 ? static_cast<ol_uint_t>(self->vstr->len) : 0;
            // A negative offset becomes a large unsigned number, and the wrapping sum then acts as
            // a subtraction: 10 with offset -3 gives 7.
            ol_uint_t target = ref + static_cast<ol_uint_t>(s->offset);
            if (s->offset < 0 && s->whence != 0) {
                // A relative seek to before the start stops at 0: from position 4, offset -10
                // gives 0. The offset is widened to 64 bits before negation because the lowest
                // 32-bit value has no positive counterpart in 32 bits.
                if (static_cast<ol_uint_t>(-static_cast<int64_t>(s->offset)) > ref) {
                    target = 0;
                }
            } else if (target < ref) {
                *errcode = OL_EINVAL;
                return OL_STREAM_ERROR;
            }
            // An absolute negative offset is an error, not clamped. The wrap test above cannot
            // catch it, since ref is 0 here and no unsigned target is below that.
            if (s->whence == 0 && s->offset < 0) {
                *errcode = OL_EINVAL;
                return OL_STREAM_ERROR;
            }
            // The position is not limited to the length, and seeking does not extend the buffer;
            // only a later write does. The new position goes back to the caller through offset.
            self->pos = target;
            s->offset = static_cast<int32_t>(target);
            return 0;
        }
        case OL_STREAM_FLUSH:
            return 0;
        case OL_STREAM_CLOSE:
            if (self->vstr != nullptr) {
                // Borrowed bytes belong to ref_obj and must not be freed here. The vstr_t record
                // itself was allocated by stringio_make_new, so it is released in both cases.
                if (self->ref_obj == OL_OBJ_NULL) {
                    vstr_clear(self->vstr);
                }
                m_free(self->vstr);
                self->vstr = nullptr;
                self->ref_obj = OL_OBJ_NULL;
            }
            return 0;
        default:
            *errcode = OL_EINVAL;
            return OL_STREAM_ERROR;
    }
}

static ol_obj_t stringio_getvalue(ol_obj_t self_in) {
    ol_obj_stringio_t *self = as_stringio(self_in);
    check_open(self);
    // The whole buffer is returned, wherever the position stands.
    const byte *data = reinterpret_cast<const byte *>(self->vstr->buf);
    if (self->base.type == &ol_type_stringio) {
        return ol_obj_new_str(reinterpret_cast<const char *>(data), self->vstr->len);
    }
    return ol_obj_new_bytes(data, self->vstr->len);
}
OL_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

static ol_obj_t stringio_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    ol_obj_stringio_t *o = static_cast<ol_obj_stringio_t *>(ol_obj_malloc_helper(sizeof(ol_obj_stringio_t), type));
    o->pos = 0;
    o->ref_obj = OL_OBJ_NULL;
    o->vstr = m_new<vstr_t>(1);
    size_t room = 16;
    // An integer argument is a capacity, not content: StringIO(100) starts empty with room for 100
    // bytes. Negative numbers count as 0, and n_args is reset so that the empty-stream path below
    // handles it.
    if (n_args == 1 && ol_obj_is_int(args[0])) {
        ol_int_t n = ol_obj_get_int(args[0]);
        room = n > 0 ? static_cast<size_t>(n) : 0;
        n_args = 0;
    }
    if (n_args == 0) {
        vstr_init(o->vstr, room);
        return ol_obj_from_ptr(o);
    }
    ol_obj_t init = args[0];
    if (ol_obj_is_str(init) || ol_obj_is_type(init, &ol_type_bytes)) {
        size_t len;
        const byte *data = ol_obj_str_get_data(init, &len);
        // The const is cast away only to fit the field's type; stringio_write calls take_ownership
        // before it stores anything. The length is then set by hand so that reads see the borrowed
        // bytes as content.
        vstr_init_fixed_buf(o->vstr, len + 1, const_cast<char *>(reinterpret_cast<const char *>(data)));
        o->vstr->len = len;
        o->ref_obj = init;
        return ol_obj_from_ptr(o);
    }
    // Other buffer objects, such as a bytearray, can change later, so their data is copied at once
    // and ref_obj stays null.
    ol_buffer_info_t info;
    ol_get_buffer_raise(init, &info, OL_BUFFER_READ);
    vstr_init(o->vstr, info.len + 1);
    vstr_add_strn(o->vstr, static_cast<const char *>(info.buf), info.len);
    return ol_obj_from_ptr(o);
}

constexpr ol_rom_map_elem_t stringio_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&ol_identity_obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&ol_stream___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&ol_stream_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_flush), OL_ROM_PTR(&ol_stream_flush_obj)},
    {OL_ROM_QSTR(OL_QSTR_getvalue), OL_ROM_PTR(&stringio_getvalue_obj)},
    {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&ol_stream_read_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&ol_stream_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_readline), OL_ROM_PTR(&ol_stream_readline_obj)},
    {OL_ROM_QSTR(OL_QSTR_readlines), OL_ROM_PTR(&ol_stream_unbuffered_readlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_seek), OL_ROM_PTR(&ol_stream_seek_obj)},
    {OL_ROM_QSTR(OL_QSTR_tell), OL_ROM_PTR(&ol_stream_tell_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&ol_stream_write_obj)},
};
OL_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_table);

// The two protocol records differ only in the fifth field, which sets the text stream apart from
// the binary one.
constexpr ol_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, true, false, false, false};
constexpr ol_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, false, false, false, false};

OL_DEFINE_CONST_OBJ_TYPE(ol_type_stringio, OL_QSTR_StringIO, OL_TYPE_FLAG_ITER_STREAM,
                         make_new, stringio_make_new,
                         print, stringio_print,
                         protocol, &stringio_stream_p,
                         locals_dict, &stringio_locals_dict);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_bytesio, OL_QSTR_BytesIO, OL_TYPE_FLAG_ITER_STREAM,
                         make_new, stringio_make_new,
                         print, stringio_print,
                         protocol, &bytesio_stream_p,
                         locals_dict, &stringio_locals_dict);
