// Packing and unpacking. Every number of more than one byte is big-endian.
// Nesting recurses with the stack check at every level, so a deep or
// self-containing value ends in RuntimeError, never a stack overflow; lengths
// read from the stream are never trusted for an allocation larger than the
// data actually received.
#include "shared-module/msgpack/__init__.h"

#include <bit>
#include <cstring>

#include "py/binary_struct.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

namespace {

// Converts between Python values and MessagePack through one stream record, which carries the
// stream's read and write functions and the last error code. Packing tests the value's type,
// writes a code byte with any length, then the payload, and recurses for the elements of
// containers. Unpacking reads one code byte, whose value selects the reader and the width of any
// length that follows. All transfers go through read_bytes and write_bytes, which turn stream
// errors into exceptions, so the code above them has no error returns to check.
struct msgpack_stream_t {
    ol_obj_t stream_obj;
    ol_uint_t (*read)(ol_obj_t obj, void *buf, ol_uint_t size, int *errcode);
    ol_uint_t (*write)(ol_obj_t obj, const void *buf, ol_uint_t size, int *errcode);
    int errcode;
};

// A transfer of 0 bytes is the end of the stream; a read of fewer bytes than
// asked is a short read.
void read_bytes(msgpack_stream_t *s, void *buf, size_t size) {
    // An empty payload has to stop here: a transfer of 0 bytes would otherwise be taken for the
    // end of the stream.
    if (size == 0) {
        return;
    }
    ol_uint_t n = s->read(s->stream_obj, buf, static_cast<ol_uint_t>(size), &s->errcode);
    if (n == OL_STREAM_ERROR) {
        ol_raise_OSError(s->errcode);
    }
    if (n == 0) {
        nlr_raise(ol_obj_new_exception(&ol_type_EOFError));
    }
    if (n < size) {
        ol_raise_ValueError(OL_ERROR_TEXT("short read"));
    }
}

void write_bytes(msgpack_stream_t *s, const void *buf, size_t size) {
    // Empty strings and buffers end here, as in read_bytes, instead of raising EOFError.
    if (size == 0) {
        return;
    }
    ol_uint_t n = s->write(s->stream_obj, buf, static_cast<ol_uint_t>(size), &s->errcode);
    if (n == OL_STREAM_ERROR) {
        ol_raise_OSError(s->errcode);
    }
    if (n == 0) {
        nlr_raise(ol_obj_new_exception(&ol_type_EOFError));
    }
}

uint64_t read_uint(msgpack_stream_t *s, size_t size) {
    // size may be at most 8. The flags passed below select an unsigned, big-endian reading.
    byte buf[8];
    read_bytes(s, buf, size);
    return static_cast<uint64_t>(ol_binary_get_int(size, false, true, buf));
}

void write_byte(msgpack_stream_t *s, byte b) { write_bytes(s, &b, 1); }

// A code byte followed by size big-endian bytes of value.
void write_code_and_uint(msgpack_stream_t *s, byte code, size_t size, uint64_t value) {
    byte buf[9];
    buf[0] = code;
    // Only the low size bytes of value are stored, so a negative number cast to uint64_t keeps its
    // two's complement form: -200 with size 2 becomes ff 38.
    ol_binary_set_int(size, true, buf + 1, value);
    write_bytes(s, buf, size + 1);
}

// Lengths: base with 1 byte below 256, base + 1 with 2 up to 65535, else
// base + 2 with 4.
void write_size(msgpack_stream_t *s, byte base, size_t size) {
    // With base 0xd9, a length of 40 gives d9 28 and a length of 300 gives da 01 2c.
    if (size < 256) {
        write_code_and_uint(s, base, 1, size);
    } else if (size <= 65535) {
        write_code_and_uint(s, static_cast<byte>(base + 1), 2, size);
    } else {
        write_code_and_uint(s, static_cast<byte>(base + 2), 4, size);
    }
}

void pack_array(msgpack_stream_t *s, size_t len) {
    // Up to 15 elements the count sits in the low four bits of the code: 3 elements give 93, while
    // 16 give dc 00 10.
    if (len <= 15) {
        write_byte(s, static_cast<byte>(0x90 + len));
    } else if (len > 65535) {
        write_code_and_uint(s, 0xdd, 4, len);
    } else {
        write_code_and_uint(s, 0xdc, 2, len);
    }
}

void pack_map(msgpack_stream_t *s, size_t len) {
    // The count is of key and value pairs, not of single objects: a dict with two entries gives
    // 82, followed by four objects.
    if (len < 16) {
        write_byte(s, static_cast<byte>(0x80 + len));
    } else if (len > 65535) {
        write_code_and_uint(s, 0xdf, 4, len);
    } else {
        write_code_and_uint(s, 0xde, 2, len);
    }
}

void pack_int(msgpack_stream_t *s, ol_int_t v) {
    // The number is its own code byte here: 5 is written as 05 and -5 as fb. unpack tells them
    // from other codes because they lie at or below 0x7f or at or above 0xe0.
    if (v >= -31 && v <= 127) {
        write_byte(s, static_cast<byte>(v));
    } else if (v >= -128 && v <= 127) {
        write_code_and_uint(s, 0xd0, 1, static_cast<uint64_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        write_code_and_uint(s, 0xd1, 2, static_cast<uint64_t>(v));
    } else {
        // What is left takes four bytes, so 40000 gives d2 00 00 9c 40.
        write_code_and_uint(s, 0xd2, 4, static_cast<uint64_t>(v));
    }
}

void pack(ol_obj_t obj, msgpack_stream_t *s, ol_obj_t default_fn) {
    // The order of the tests below matters: the general buffer test comes after the specific
    // types, so a str or an ExtType is written with its own code even if it also offers a buffer.
    ol_stack_check();
    if (ol_obj_is_small_int(obj)) {
        pack_int(s, ol_obj_small_int_value(obj));
        return;
    }
    if (ol_obj_is_str(obj)) {
        size_t len;
        const byte *data = ol_obj_str_get_data(obj, &len);
        if (len <= 31) {
            write_byte(s, static_cast<byte>(0xa0 + len));
        } else {
            write_size(s, 0xd9, len);
        }
        write_bytes(s, data, len);
        return;
    }
    if (ol_obj_is_type(obj, &mod_msgpack_exttype_type)) {
        const mod_msgpack_extype_obj_t *ext = ol_obj_to_ptr<mod_msgpack_extype_obj_t>(obj);
        ol_buffer_info_t info;
        ol_get_buffer_raise(ext->data, &info, OL_BUFFER_READ);
        // Data of 1, 2, 4, 8 or 16 bytes has a code that implies its length. Other sizes, 0
        // included, write the length out: 4 bytes start with d6, 3 bytes with c7 03. The type code
        // and the data follow in either case.
        switch (info.len) {
            case 1: write_byte(s, 0xd4); break;
            case 2: write_byte(s, 0xd5); break;
            case 4: write_byte(s, 0xd6); break;
            case 8: write_byte(s, 0xd7); break;
            case 16: write_byte(s, 0xd8); break;
            default: write_size(s, 0xc7, info.len); break;
        }
        write_byte(s, static_cast<byte>(ext->code));
        write_bytes(s, info.buf, info.len);
        return;
    }
    if (ol_obj_is_type(obj, &ol_type_tuple) || ol_obj_is_type(obj, &ol_type_list)) {
        size_t len;
        ol_obj_t *items;
        ol_obj_get_array(obj, &len, &items);
        // The count is sent before the elements, so exactly len of them must follow. If the list
        // shrinks meanwhile, None fills the gaps; elements added meanwhile are left out.
        pack_array(s, len);
        // Items are fetched afresh: packing one may call back into Python.
        for (size_t i = 0; i < len; i++) {
            size_t now_len;
            ol_obj_get_array(obj, &now_len, &items);
            pack(i < now_len ? items[i] : ol_const_none, s, default_fn);
        }
        return;
    }
    if (ol_obj_is_float(obj)) {
        // The cast compiles only while ol_float_t is 32 bits wide. 1.5 is sent as ca 3f c0 00 00.
        write_code_and_uint(s, 0xca, 4, std::bit_cast<uint32_t>(ol_obj_float_get(obj)));
        return;
    }
    if (ol_obj_is_type(obj, &ol_type_dict)) {
        ol_map_t *map = ol_obj_dict_get_map(obj);
        pack_map(s, map->used);
        size_t cur = 0;
        ol_map_elem_t *elem;
        while ((elem = ol_obj_dict_iter_next(map, &cur)) != nullptr) {
            // Both halves are taken out before either is packed, since packing the key may run the
            // default hook and with it Python code.
            ol_obj_t key = elem->key, value = elem->value;
            pack(key, s, default_fn);
            pack(value, s, default_fn);
        }
        return;
    }
    if (obj == ol_const_none || obj == ol_const_false || obj == ol_const_true) {
        write_byte(s, obj == ol_const_none ? 0xc0 : obj == ol_const_false ? 0xc2 : 0xc3);
        return;
    }
    // Any other object that offers a readable buffer is written as binary data, and so never
    // reaches the default hook.
    ol_buffer_info_t info;
    if (ol_get_buffer(obj, &info, OL_BUFFER_READ)) {
        write_size(s, 0xc4, info.len);
        write_bytes(s, info.buf, info.len);
        return;
    }
    if (default_fn == OL_OBJ_NULL) {
        ol_raise_ValueError(OL_ERROR_TEXT("no default packer"));
    }
    // The hook is applied once, not again to what it returns.
    pack(ol_call_function_1(default_fn, obj), s, OL_OBJ_NULL);
}

// length bytes, in pieces of at most 256 into a buffer that grows with what
// arrives, so a length the data does not back ends in EOFError, not in a huge
// allocation.
void read_payload(msgpack_stream_t *s, size_t length, vstr_t *vstr) {
    vstr_init(vstr, length < 256 ? length : 256);
    while (vstr->len < length) {
        size_t piece = length - vstr->len < 256 ? length - vstr->len : 256;
        if (vstr->alloc - vstr->len < piece) {
            // Extra space is at least the current length, so the buffer about doubles. For 1000
            // bytes it asks for 256, then 256 more, then 512 more, and the last piece of 232 fits
            // without growing.
            vstr_ensure_extra(vstr, vstr->len > piece ? vstr->len : piece);
        }
        read_bytes(s, vstr->buf + vstr->len, piece);
        vstr->len += piece;
    }
}

ol_obj_t unpack(msgpack_stream_t *s, ol_obj_t ext_hook, bool use_list);

ol_obj_t int_from_u64(uint64_t v) {
    // The comparison is made unsigned, so values with the top bit set become big integers and not
    // negative small ones.
    return v <= static_cast<uint64_t>(OL_SMALL_INT_MAX) ? ol_obj_new_small_int(static_cast<ol_int_t>(v))
                                                        : ol_obj_new_int_from_ull(v);
}

ol_obj_t int_from_i64(int64_t v) {
    return ol_small_int_fits(v) ? ol_obj_new_small_int(static_cast<ol_int_t>(v)) : ol_obj_new_int_from_ll(v);
}

ol_obj_t unpack_array(msgpack_stream_t *s, size_t count, ol_obj_t ext_hook, bool use_list) {
    // The list starts empty whatever count says, so a huge count costs memory only as elements
    // really arrive. A tuple is made from the finished list, since its size is fixed at creation.
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    for (size_t i = 0; i < count; i++) {
        ol_obj_list_append(list, unpack(s, ext_hook, use_list));
    }
    if (use_list) {
        return list;
    }
    size_t len;
    ol_obj_t *items;
    ol_obj_list_get(list, &len, &items);
    return ol_obj_new_tuple(len, items);
}

ol_obj_t unpack_map(msgpack_stream_t *s, size_t count, ol_obj_t ext_hook, bool use_list) {
    ol_obj_t dict = ol_obj_new_dict(0);
    for (size_t i = 0; i < count; i++) {
        // Key and value are read in separate statements because their order in the stream is
        // fixed, while C++ leaves the order of evaluating function arguments open. A repeated key
        // keeps its last value.
        ol_obj_t key = unpack(s, ext_hook, use_list);
        ol_obj_t value = unpack(s, ext_hook, use_list);
        ol_obj_dict_store(dict, key, value);
    }
    return dict;
}

ol_obj_t unpack_bytes(msgpack_stream_t *s, size_t length) {
    vstr_t vstr;
    read_payload(s, length, &vstr);
    return ol_obj_new_bytes_from_vstr(&vstr);
}

ol_obj_t unpack_str(msgpack_stream_t *s, size_t length) {
    // Short strings go through the stack and need no growing buffer. The test is on the length, so
    // a short string sent with a longer header comes this way too.
    if (length <= 31) {
        char buf[31];
        read_bytes(s, buf, length);
        return ol_obj_new_str(buf, length);
    }
    vstr_t vstr;
    read_payload(s, length, &vstr);
    return ol_obj_new_str_from_vstr(&vstr);
}

ol_obj_t unpack_ext(msgpack_stream_t *s, size_t length, ol_obj_t ext_hook) {
    // The type byte stands between the length, which the caller has already read or derived, and
    // the data. It is signed: ff is type -1.
    int8_t code = static_cast<int8_t>(read_uint(s, 1));
    ol_obj_t data = unpack_bytes(s, length);
    if (ext_hook != OL_OBJ_NULL) {
        // The hook's result takes the place of the ExtType object in whatever container is being
        // built.
        return ol_call_function_2(ext_hook, ol_obj_new_small_int(code), data);
    }
    auto *ext = static_cast<mod_msgpack_extype_obj_t *>(
        ol_obj_malloc_helper(sizeof(mod_msgpack_extype_obj_t), &mod_msgpack_exttype_type));
    ext->code = code;
    ext->data = data;
    return ol_obj_from_ptr(ext);
}

ol_obj_t unpack(msgpack_stream_t *s, ol_obj_t ext_hook, bool use_list) {
    ol_stack_check();
    byte code = static_cast<byte>(read_uint(s, 1));
    // The ranges are tested in ascending order, so each later test needs only its upper bound. The
    // cast to int8_t turns fb back into -5.
    if (code <= 0x7f || code >= 0xe0) {
        return ol_obj_new_small_int(static_cast<int8_t>(code));
    }
    if (code <= 0x8f) {
        return unpack_map(s, code & 0x0f, ext_hook, use_list);
    }
    if (code <= 0x9f) {
        return unpack_array(s, code & 0x0f, ext_hook, use_list);
    }
    if (code <= 0xbf) {
        return unpack_str(s, code & 0x1f);
    }
    switch (code) {
        case 0xc0: return ol_const_none;
        case 0xc2: return ol_const_false;
        case 0xc3: return ol_const_true;
        case 0xc4:
        case 0xc5:
        // The distance from the first code of the group gives the width of the length field: c4
        // reads 1 byte, c5 reads 2, c6 reads 4. The groups below use the same scheme.
        case 0xc6: return unpack_bytes(s, read_uint(s, size_t{1} << (code - 0xc4)));
        case 0xc7:
        case 0xc8:
        case 0xc9: {
            size_t length = read_uint(s, size_t{1} << (code - 0xc7));
            return unpack_ext(s, length, ext_hook);
        }
        case 0xca: return ol_obj_new_float(std::bit_cast<ol_float_t>(static_cast<uint32_t>(read_uint(s, 4))));
        // A double is accepted but narrowed to ol_float_t, so it may lose precision.
        case 0xcb: return ol_obj_new_float(static_cast<ol_float_t>(std::bit_cast<double>(read_uint(s, 8))));
        case 0xcc:
        case 0xcd:
        case 0xce:
        case 0xcf: return int_from_u64(read_uint(s, size_t{1} << (code - 0xcc)));
        case 0xd0:
        case 0xd1:
        case 0xd2:
        case 0xd3: {
            size_t size = size_t{1} << (code - 0xd0);
            byte buf[8];
            read_bytes(s, buf, size);
            // The first flag asks for sign extension, so d1 ff 38 gives -200.
            return int_from_i64(ol_binary_get_int(size, true, true, buf));
        }
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        // Here the shift gives the data length itself, from 1 for d4 to 16 for d8; no length field
        // is read.
        case 0xd8: return unpack_ext(s, size_t{1} << (code - 0xd4), ext_hook);
        case 0xd9:
        case 0xda:
        case 0xdb: return unpack_str(s, read_uint(s, size_t{1} << (code - 0xd9)));
        case 0xdc:
        // Arrays and maps have no form with a one-byte count, so the shift starts from 2: dc reads
        // 2 bytes and dd reads 4.
        case 0xdd: return unpack_array(s, read_uint(s, size_t{2} << (code - 0xdc)), ext_hook, use_list);
        case 0xde:
        case 0xdf: return unpack_map(s, read_uint(s, size_t{2} << (code - 0xde)), ext_hook, use_list);
        // Only the code c1 gets here.
        default: ol_raise_ValueError(OL_ERROR_TEXT("Invalid format"));
    }
}

msgpack_stream_t stream_of(ol_obj_t stream, int needed) {
    // Raises when the object is not a stream with the needed operation, so callers fail before any
    // byte is moved.
    const ol_stream_p_t *p = ol_get_stream_raise(stream, needed);
    return {stream, p->read, p->write, 0};
}

}  // namespace

void common_hal_msgpack_pack(ol_obj_t obj, ol_obj_t stream, ol_obj_t default_fn) {
    msgpack_stream_t s = stream_of(stream, OL_STREAM_OP_WRITE);
    pack(obj, &s, default_fn);
}

ol_obj_t common_hal_msgpack_unpack(ol_obj_t stream, ol_obj_t ext_hook, bool use_list) {
    msgpack_stream_t s = stream_of(stream, OL_STREAM_OP_READ);
    return unpack(&s, ext_hook, use_list);
}
