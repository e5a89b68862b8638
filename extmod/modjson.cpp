// The json module: values to JSON text through the printer's JSON kind, and a
// small parser without recursion (an explicit stack of open containers) that
// reads a str, a buffer or a stream one byte at a time. The parser is lax by
// design: separators and bracket kinds are not checked.
#include <cstring>

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

namespace {

// ---------------------------------------------------------------------------
// Output.

void separators_of(ol_obj_t separators, ol_print_ext_t *ext) {
    if (separators == ol_const_none) {
        ext->item_separator = ", ";
        ext->key_separator = ": ";
        return;
    }
    ol_obj_t *items;
    ol_obj_get_array_fixed_n(separators, 2, &items);
    ext->item_separator = ol_obj_str_get_str(items[0]);
    ext->key_separator = ol_obj_str_get_str(items[1]);
}

// dumps measures its text first and then prints it into a buffer of exactly
// that size: a large document then needs its final size of free heap once,
// not a chain of ever larger reallocations that fragment the board's small
// heap. Should the second pass be longer after all, the buffer grows.
void count_strn(void *data, const char *, size_t len) { *static_cast<size_t *>(data) += len; }

void json_vstr_strn(void *data, const char *str, size_t len) {
    vstr_t *vstr = static_cast<vstr_t *>(data);
    if (vstr->alloc - vstr->len < len) {
        vstr_ensure_extra(vstr, len);
    }
    std::memcpy(vstr->buf + vstr->len, str, len);
    vstr->len += len;
}

// The JSON printer for the common containers and small integers, written
// here so that a document's inner loop makes no round trip through the
// generic printer per value. Every value starts as the generic printer does
// (stack check, background work, silent stop when interrupted) and prints
// exactly its bytes; every other value goes to the generic printer.
bool json_value_start() {
    ol_stack_check();
    ol_handle_pending_background();
    return !ol_hal_is_interrupted();
}

void json_print(const ol_print_ext_t *ext, ol_obj_t o);

// Empty texts (empty separators) are not handed to the sink, as ol_print_str does.
void json_print_str(const ol_print_ext_t *ext, const char *str) {
    size_t len = std::strlen(str);
    if (len != 0) {
        ext->base.print_strn(ext->base.data, str, len);
    }
}

[[gnu::noinline]] void json_print_small_int(const ol_print_ext_t *ext, ol_int_t v) {
    char buf[16];
    char *end = buf + sizeof(buf);
    char *p = end;
    // Unsigned, so that the most negative value negates without overflow.
    ol_uint_t u = v < 0 ? 0 - static_cast<ol_uint_t>(v) : static_cast<ol_uint_t>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        *--p = '-';
    }
    ext->base.print_strn(ext->base.data, p, static_cast<size_t>(end - p));
}

[[gnu::noinline]] void json_print_items(const ol_print_ext_t *ext, ol_obj_t seq, bool is_list) {
    json_print_str(ext, "[");
    // len and items are read afresh: printing an item may change a list.
    for (size_t i = 0;; i++) {
        ol_obj_t item;
        if (is_list) {
            const ol_obj_list_t *list = ol_obj_to_ptr<const ol_obj_list_t>(seq);
            if (i >= list->len) {
                break;
            }
            item = list->items[i];
        } else {
            const ol_obj_tuple_t *tuple = ol_obj_to_ptr<const ol_obj_tuple_t>(seq);
            if (i >= tuple->len) {
                break;
            }
            item = tuple->items[i];
        }
        if (i > 0) {
            json_print_str(ext, ext->item_separator);
        }
        json_print(ext, item);
    }
    json_print_str(ext, "]");
}

// A key printed without quotes of its own; the dict printer decides the same way.
bool key_is_str(ol_obj_t key) {
    if (ol_obj_is_qstr(key) || ol_obj_is_type(key, &ol_type_str) || ol_obj_is_type(key, &ol_type_bytes)) {
        return true;
    }
    ol_binary_op_fun_t str_op = OL_TYPE_GET_SLOT_OR_NULL(&ol_type_str, binary_op);
    return str_op != nullptr && ol_obj_is_obj(key) && OL_TYPE_GET_SLOT_OR_NULL(ol_obj_get_type(key), binary_op) == str_op;
}

[[gnu::noinline]] void json_print_dict(const ol_print_ext_t *ext, ol_obj_t dict) {
    const ol_obj_dict_t *self = ol_obj_to_ptr<const ol_obj_dict_t>(dict);
    json_print_str(ext, "{");
    bool first = true;
    // The table is read afresh for every slot: printing a key or value may run
    // code that changes the dict.
    for (size_t pos = 0; pos < self->map.alloc; pos++) {
        if (!ol_map_slot_is_filled(&self->map, pos)) {
            continue;
        }
        ol_map_elem_t elem = self->map.table[pos];
        if (!first) {
            json_print_str(ext, ext->item_separator);
        }
        first = false;
        bool quote = !key_is_str(elem.key);
        if (quote) {
            json_print_str(ext, "\"");
        }
        json_print(ext, elem.key);
        if (quote) {
            json_print_str(ext, "\"");
        }
        json_print_str(ext, ext->key_separator);
        json_print(ext, elem.value);
    }
    json_print_str(ext, "}");
}

void json_print(const ol_print_ext_t *ext, ol_obj_t o) {
    bool small_int = ol_obj_is_small_int(o);
    bool list = !small_int && ol_obj_is_type(o, &ol_type_list);
    bool tuple = !small_int && !list && ol_obj_is_type(o, &ol_type_tuple);
    bool dict = !small_int && !list && !tuple && ol_obj_is_type(o, &ol_type_dict);
    if (!small_int && !list && !tuple && !dict) {
        ol_obj_print_helper(&ext->base, o, PRINT_JSON);
        return;
    }
    if (!json_value_start()) {
        return;
    }
    if (small_int) {
        json_print_small_int(ext, ol_obj_small_int_value(o));
    } else if (dict) {
        json_print_dict(ext, o);
    } else {
        json_print_items(ext, o, list);
    }
}

// ---------------------------------------------------------------------------
// Input: one byte ahead in cur, 0 at the end of the input.

constexpr size_t READINTO_BUFFER_SIZE = 64;

struct json_stream_t {
    ol_obj_t stream_obj;
    ol_uint_t (*read)(ol_obj_t obj, void *buf, ol_uint_t size, int *errcode);
    int errcode;
    // loads reads its buffer in place.
    const byte *mem;
    const byte *mem_end;
    byte cur;
    // An object without the stream protocol is read through its readinto
    // method (method, self, buffer), a 64-byte bytearray refilled whenever
    // it is used up; start and end are its consumed and filled counts.
    ol_obj_t python_readinto[3];
    size_t start;
    size_t end;
};

// The next byte through readinto. The bytearray lives on the heap, not on
// this frame, so a readinto that keeps it cannot write into a dead frame;
// its buffer is fetched afresh after every call, which may have resized it.
void json_next_readinto(json_stream_t *s) {
    ol_buffer_info_t info;
    if (s->start == s->end) {
        ol_obj_t got = ol_call_method_n_kw(1, 0, s->python_readinto);
        if (got == ol_const_none) {
            ol_raise_OSError(OL_EAGAIN);
        }
        ol_int_t n = ol_obj_get_int(got);
        ol_get_buffer_raise(s->python_readinto[2], &info, OL_BUFFER_READ);
        // A count beyond what the buffer holds cannot be believed.
        s->start = 0;
        s->end = n <= 0 ? 0 : static_cast<size_t>(n) < info.len ? static_cast<size_t>(n) : info.len;
        if (s->end == 0) {
            s->cur = 0;
            return;
        }
    }
    ol_get_buffer_raise(s->python_readinto[2], &info, OL_BUFFER_READ);
    s->cur = s->start < info.len ? static_cast<const byte *>(info.buf)[s->start] : 0;
    s->start++;
}

void json_next_slow(json_stream_t *s) {
    if (s->python_readinto[0] != OL_OBJ_NULL) {
        json_next_readinto(s);
        return;
    }
    if (s->read == nullptr) {
        s->cur = s->mem < s->mem_end ? *s->mem++ : 0;
        return;
    }
    byte b;
    ol_uint_t n = s->read(s->stream_obj, &b, 1, &s->errcode);
    if (n == OL_STREAM_ERROR) {
        ol_raise_OSError(s->errcode);
    }
    s->cur = n == 0 ? 0 : b;
}

// loads' buffer in line; streams and readinto behind a call.
inline void json_next(json_stream_t *s) {
    if (s->mem != nullptr) {
        s->cur = s->mem < s->mem_end ? *s->mem++ : 0;
        return;
    }
    json_next_slow(s);
}

[[noreturn]] void syntax_error() { ol_raise_ValueError(OL_ERROR_TEXT("syntax error in JSON")); }

bool is_number_byte(byte c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

ol_obj_t parse_number(json_stream_t *s, byte first, vstr_t *vstr) {
    vstr_reset(vstr);
    vstr_add_byte(vstr, first);
    bool is_float = false;
    // An optional minus and at most nine digits make a small integer, read
    // here; anything else goes to the number parser and its messages.
    bool negative = first == '-';
    bool plain = true;
    size_t digits = negative ? 0 : 1;
    // Unsigned: the digits of a long number wrap harmlessly before it is handed on.
    ol_uint_t value = negative ? 0 : static_cast<ol_uint_t>(first - '0');
    while (is_number_byte(s->cur)) {
        byte c = s->cur;
        is_float |= c == '.' || c == 'e' || c == 'E';
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<ol_uint_t>(c - '0');
            digits++;
        } else {
            plain = false;
        }
        plain &= digits <= 9;
        vstr_add_byte(vstr, c);
        json_next(s);
    }
    if (plain && digits > 0) {
        ol_int_t v = static_cast<ol_int_t>(value);
        return ol_obj_new_small_int(negative ? -v : v);
    }
    if (is_float) {
        return ol_parse_num_decimal(vstr_str(vstr), vstr_len(vstr), false, false, nullptr);
    }
    return ol_parse_num_integer(vstr_str(vstr), vstr_len(vstr), 10, nullptr);
}

int hex_value(byte c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    // The digits are not validated: other bytes give whatever this yields.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c - '0') & 0xf;
}

ol_obj_t parse_string(json_stream_t *s, vstr_t *vstr) {
    vstr_reset(vstr);
    for (;;) {
        byte c = s->cur;
        if (c == 0) {
            syntax_error();
        }
        json_next(s);
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            vstr_add_byte(vstr, c);
            continue;
        }
        c = s->cur;
        if (c == 0) {
            syntax_error();
        }
        json_next(s);
        switch (c) {
            case 'b': vstr_add_byte(vstr, 8); break;
            case 'f': vstr_add_byte(vstr, 12); break;
            case 'n': vstr_add_byte(vstr, '\n'); break;
            case 'r': vstr_add_byte(vstr, '\r'); break;
            case 't': vstr_add_byte(vstr, '\t'); break;
            case 'u': {
                uint32_t code = 0;
                for (int i = 0; i < 4; i++) {
                    if (s->cur == 0) {
                        syntax_error();
                    }
                    code = (code << 4) | static_cast<uint32_t>(hex_value(s->cur));
                    json_next(s);
                }
                vstr_add_char(vstr, code);
                break;
            }
            default: vstr_add_byte(vstr, c); break;
        }
    }
    return ol_obj_new_str(vstr_str(vstr), vstr_len(vstr));
}

void expect_rest(json_stream_t *s, const char *rest) {
    for (; *rest != '\0'; rest++) {
        if (s->cur != static_cast<byte>(*rest)) {
            syntax_error();
        }
        json_next(s);
    }
}

bool is_container(ol_obj_t o) { return ol_obj_is_type(o, &ol_type_list) || ol_obj_is_type(o, &ol_type_dict); }

// The parser: open containers wait on stack (a list on the heap, so nesting
// depth costs heap, never machine stack). With return_first set (load) the
// first complete value is returned at once; otherwise (loads) only white
// space may follow it.
ol_obj_t json_load(json_stream_t *s, bool return_first) {
    vstr_t vstr;
    vstr_init(&vstr, 8);
    ol_obj_t stack = ol_obj_new_list(0, nullptr);
    ol_obj_t current = OL_OBJ_NULL;  // the innermost open container
    ol_obj_t key = OL_OBJ_NULL;      // a dict's key waiting for its value
    ol_obj_t result = OL_OBJ_NULL;
    json_next(s);
    for (;;) {
        byte c = s->cur;
        if (c == 0) {
            syntax_error();
        }
        json_next(s);
        ol_obj_t value;
        switch (c) {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case ',':
            case ':': continue;
            case '"': value = parse_string(s, &vstr); break;
            case 't': expect_rest(s, "rue"); value = ol_const_true; break;
            case 'f': expect_rest(s, "alse"); value = ol_const_false; break;
            case 'n': expect_rest(s, "ull"); value = ol_const_none; break;
            case '[': value = ol_obj_new_list(0, nullptr); break;
            case '{': value = ol_obj_new_dict(0); break;
            case ']':
            case '}': {
                // The bracket kind is not matched against the container. A
                // dict closed while a key waits for its value is malformed.
                if (current == OL_OBJ_NULL || key != OL_OBJ_NULL) {
                    syntax_error();
                }
                size_t depth;
                ol_obj_t *open;
                ol_obj_list_get(stack, &depth, &open);
                if (depth == 0) {
                    result = current;
                    goto done;
                }
                current = open[depth - 1];
                ol_obj_list_set_len(stack, depth - 1);
                open[depth - 1] = OL_OBJ_NULL;
                continue;
            }
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    value = parse_number(s, c, &vstr);
                    break;
                }
                syntax_error();
        }
        // Place the value in the open container, or end with a top-level scalar.
        if (current == OL_OBJ_NULL) {
            if (!is_container(value)) {
                result = value;
                goto done;
            }
            current = value;
            continue;
        }
        if (ol_obj_is_type(current, &ol_type_list)) {
            ol_obj_list_append(current, value);
        } else if (key == OL_OBJ_NULL) {
            if (is_container(value)) {
                syntax_error();
            }
            key = value;
            continue;
        } else {
            ol_obj_dict_store(current, key, value);
            key = OL_OBJ_NULL;
        }
        if (is_container(value)) {
            ol_obj_list_append(stack, current);
            current = value;
        }
    }
done:
    vstr_clear(&vstr);
    if (!return_first) {
        while (s->cur == ' ' || s->cur == '\t' || s->cur == '\n' || s->cur == '\r') {
            json_next(s);
        }
        if (s->cur != 0) {
            syntax_error();
        }
    }
    return result;
}

}  // namespace

static ol_obj_t json_dump(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_separators };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTRnull, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTRnull, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_separators, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ol_obj_t stream = vals[ARG_stream].u_obj;
    ol_get_stream_raise(stream, OL_STREAM_OP_WRITE);
    ol_print_ext_t ext;
    ext.base = {ol_obj_to_ptr<void>(stream), ol_stream_write_adaptor};
    separators_of(vals[ARG_separators].u_obj, &ext);
    json_print(&ext, vals[ARG_obj].u_obj);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 2, json_dump);

static ol_obj_t json_dumps(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_obj, ARG_separators };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTRnull, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_separators, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ol_print_ext_t ext;
    separators_of(vals[ARG_separators].u_obj, &ext);
    size_t length = 0;
    ext.base = {&length, count_strn};
    json_print(&ext, vals[ARG_obj].u_obj);
    // One byte more for the terminating NUL the str keeps.
    vstr_t vstr;
    vstr_init(&vstr, length + 1);
    ext.base = {&vstr, json_vstr_strn};
    json_print(&ext, vals[ARG_obj].u_obj);
    return ol_obj_new_str_from_utf8_vstr(&vstr);
}
OL_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 1, json_dumps);

static ol_obj_t json_load_fun(ol_obj_t stream) {
    json_stream_t s = {stream, nullptr, 0, nullptr, nullptr, 0, {OL_OBJ_NULL, OL_OBJ_NULL, OL_OBJ_NULL}, 0, 0};
    const ol_stream_p_t *proto = ol_get_stream(stream);
    if (proto != nullptr && proto->read != nullptr) {
        s.read = proto->read;
    } else {
        ol_load_method(stream, OL_QSTR_readinto, s.python_readinto);
        s.python_readinto[2] = ol_obj_new_bytearray_of_zeros(READINTO_BUFFER_SIZE);
    }
    return json_load(&s, true);
}
OL_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load_fun);

static ol_obj_t json_loads(ol_obj_t text) {
    ol_buffer_info_t info;
    ol_get_buffer_raise(text, &info, OL_BUFFER_READ);
    const byte *p = static_cast<const byte *>(info.buf);
    json_stream_t s = {OL_OBJ_NULL, nullptr, 0, p, p + info.len, 0, {OL_OBJ_NULL, OL_OBJ_NULL, OL_OBJ_NULL}, 0, 0};
    return json_load(&s, false);
}
OL_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

constexpr ol_rom_map_elem_t json_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_json)},
    {OL_ROM_QSTR(OL_QSTR_dump), OL_ROM_PTR(&json_dump_obj)},
    {OL_ROM_QSTR(OL_QSTR_dumps), OL_ROM_PTR(&json_dumps_obj)},
    {OL_ROM_QSTR(OL_QSTR_load), OL_ROM_PTR(&json_load_obj)},
    {OL_ROM_QSTR(OL_QSTR_loads), OL_ROM_PTR(&json_loads_obj)},
};
OL_DEFINE_CONST_DICT(json_globals, json_globals_table);
extern const ol_obj_module_t json_module;
OL_DEFINE_CONST_MODULE(json_module, json_globals);
