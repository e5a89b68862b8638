// The growable byte buffer on the collected heap.
#include "py/vstr.h"

#include <cstring>

#include "py/obj.h"
#include "py/runtime.h"

// Collects text in buf, where len counts the bytes in use and alloc the bytes available. Appends
// and inserts reserve room through vstr_ensure_extra, which may move buf, so a pointer into the
// text holds only until the next growth. A fixed buffer raises RuntimeError when it would have to
// grow. No terminator is kept during edits; vstr_null_terminated_str writes one on request. A
// requested size of zero becomes one byte.
void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = m_new<char>(alloc);
    vstr->fixed_buf = false;
}

// Sets len at once, so the caller must fill those bytes. The extra byte leaves room for a
// terminator: len 5 gives alloc 6. SIZE_MAX is refused because len + 1 would wrap to zero.
void vstr_init_len(vstr_t *vstr, size_t len) {
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn(static_cast<vstr_t *>(data), str, len);
}

// The printer keeps a pointer to the vstr itself, so the vstr must stay in place for as long as
// print is used.
void vstr_init_print(vstr_t *vstr, size_t alloc, ol_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

// Only buf is reset; len and alloc keep their old values, so the vstr needs a new init before it
// is used again.
void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new<vstr_t>(1);
    vstr_init(vstr, alloc);
    return vstr;
}

// Releases the struct as well as the text, so it suits only a vstr from vstr_new. Null is
// accepted.
void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        if (!vstr->fixed_buf) {
            m_free(vstr->buf);
        }
        m_free(vstr);
    }
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    if (vstr->len + size <= vstr->alloc) {
        return;
    }
    if (vstr->fixed_buf) {
        ol_raise_msg(&ol_type_RuntimeError, nullptr);
    }
    // Rounding down loses at most 7 bytes, so at least 17 spare bytes remain. With len 10 and size
    // 10, 20 rounds to 16 and the new alloc is 40.
    size_t new_alloc = ((vstr->len + size) & ~static_cast<size_t>(7)) + 24;
    vstr->buf = static_cast<char *>(m_realloc(vstr->buf, new_alloc));
    vstr->alloc = new_alloc;
}

// Adds exactly size bytes of capacity without slack and leaves len alone. The result points at the
// old end of capacity, not at the end of the text.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        ol_raise_msg(&ol_type_RuntimeError, nullptr);
    }
    char *new_buf = static_cast<char *>(m_realloc(vstr->buf, vstr->alloc + size));
    char *p = new_buf + vstr->alloc;
    vstr->alloc += size;
    vstr->buf = new_buf;
    return p;
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->alloc == vstr->len) {
        vstr_extend(vstr, 1);
    }
    // The terminator is not counted in len, so the next append overwrites it.
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte_grow(vstr_t *vstr, byte b) { *vstr_add_len(vstr, 1) = static_cast<char>(b); }

// UTF-8 encoding of a code point up to 0x10ffff.
static size_t utf8_encode(uint32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xc0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3f));
        return 2;
    }
    // For example, 0x20ac splits into 2, 2 and 0x2c and gives the bytes e2 82 ac.
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xe0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (c & 0x3f));
        return 3;
    }
    OL_ASSERT(c <= 0x10ffff);
    out[0] = static_cast<char>(0xf0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (c & 0x3f));
    return 4;
}

void vstr_add_char(vstr_t *vstr, uint32_t c) {
    char enc[4];
    size_t n = utf8_encode(c, enc);
    std::memcpy(vstr_add_len(vstr, n), enc, n);
}

void vstr_add_str(vstr_t *vstr, const char *str) { vstr_add_strn(vstr, str, std::strlen(str)); }

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *dest = vstr->buf + vstr->len;
    if (len <= 16) {
        // A part of the buffer's own text lies before dest: a forward copy is safe.
        for (size_t i = 0; i < len; i++) {
            dest[i] = str[i];
        }
    } else {
        std::memmove(dest, str, len);
    }
    vstr->len += len;
}

// Opens a gap and returns its start; the gap holds old bytes until the caller writes it. A
// position past the end is clamped, which turns the insert into an append.
static char *vstr_ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t byte_len) {
    size_t l = vstr->len;
    if (byte_pos > l) {
        byte_pos = l;
    }
    if (byte_len > 0) {
        vstr_ensure_extra(vstr, byte_len);
        std::memmove(vstr->buf + byte_pos + byte_len, vstr->buf + byte_pos, l - byte_pos);
        vstr->len += byte_len;
    }
    return vstr->buf + byte_pos;
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b) {
    *vstr_ins_blank_bytes(vstr, byte_pos, 1) = static_cast<char>(b);
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, uint32_t chr) {
    // Inserts one byte: the line editor only inserts ASCII characters.
    vstr_ins_byte(vstr, char_pos, static_cast<byte>(chr));
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t len) {
    vstr->len = len > vstr->len ? 0 : vstr->len - len;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // A cut that reaches the end only shortens len; no bytes move and the capacity stays.
    if (byte_pos + bytes_to_cut >= vstr->len) {
        vstr->len = byte_pos;
    } else {
        // Cutting 2 bytes at position 1 of "abcdef" moves "def" from offset 3 to offset 1 and
        // leaves "adef". The ranges can overlap, hence memmove.
        std::memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut,
                     vstr->len - byte_pos - bytes_to_cut);
        vstr->len -= bytes_to_cut;
    }
}
