// Character indexing of str: from a character index to its byte position.
// A str is UTF-8, so the position of character i is found by walking. For long
// texts on the heap a few cache entries remember, per text, its character
// count once known (equal to its byte length for ASCII, which then needs no
// walk) and where the last index landed, so a scan s[0], s[1], ... walks one
// character per step instead of from the start each time.
//
// An entry is keyed by the text's address and byte length; strings never
// change, so it stays right until the text's block is freed, which the
// collector reports (heapcache.h). Only texts whose first byte starts a
// character are cached: for those, character k begins at the k-th byte that
// is not a continuation byte, whichever way the text is walked.
#include <cstdint>

#include "py/gc.h"
#include "py/heapcache.h"
#include "py/objstr_impl.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// Shorter texts walk quickly enough without a cache.
constexpr size_t CACHED_MIN_LEN = 64;
// A walk longer than this counts the whole text first (once per text).
constexpr size_t LONG_WALK = 32;
// So does a text indexed this often: a scan of an ASCII text then needs no
// walk at all, while a text indexed once or twice is never counted.
constexpr size_t COUNT_AFTER_USES = 16;
constexpr size_t NO_COUNT = SIZE_MAX;

struct index_entry_t {
    const byte *data;  // null: unused
    size_t len;
    size_t char_count;  // NO_COUNT until known
    size_t char_pos;    // the last index that landed ...
    size_t byte_pos;    // ... and its byte offset
    size_t uses;        // indexings while the count is not known
};

constexpr size_t N_ENTRIES = 4;
index_entry_t entries[N_ENTRIES];
size_t next_victim;

// The entry of a text, or null. The last one used is tried first: a scan
// indexes one text over and over.
index_entry_t *last_used;

index_entry_t *find_entry(const byte *data, size_t len) {
    if (last_used != nullptr && last_used->data == data && last_used->len == len) {
        return last_used;
    }
    for (index_entry_t &e : entries) {
        if (e.data == data && e.len == len) {
            last_used = &e;
            return &e;
        }
    }
    return nullptr;
}

index_entry_t *new_entry(const byte *data, size_t len) {
    index_entry_t &e = entries[next_victim];
    next_victim = (next_victim + 1) % N_ENTRIES;
    e = {data, len, NO_COUNT, 0, 0, 0};
    last_used = &e;
    return &e;
}

// The byte offset of character `target`, walking from a known (char, byte)
// point; target lies within the text.
size_t walk(const byte *data, size_t from_char, size_t from_byte, size_t target) {
    const byte *s = data + from_byte;
    for (; from_char < target; from_char++) {
        s = utf8_next_char(s);
    }
    for (; from_char > target; from_char--) {
        do {
            s--;
        } while (s > data && utf8_is_continuation(*s));
    }
    return static_cast<size_t>(s - data);
}

size_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

[[noreturn]] void index_error() { ol_raise_IndexError(OL_ERROR_TEXT("string index out of range")); }

// The cached form of the walk below: same results, same errors.
const byte *cached_index_to_ptr(index_entry_t *e, const byte *data, size_t len, ol_int_t i, bool is_slice) {
    size_t target;
    if (i < 0 || e->char_count == NO_COUNT) {
        // A negative index counts from the end; a long walk may as well count
        // the whole text, which then answers ASCII texts without walking.
        size_t near = i < 0 ? 0 : distance(static_cast<size_t>(i), e->char_pos);
        if (i < 0 || (near > LONG_WALK && static_cast<size_t>(i) > LONG_WALK) || ++e->uses > COUNT_AFTER_USES) {
            e->char_count = utf8_charlen(data, len);
        }
    }
    if (i < 0) {
        size_t back = static_cast<size_t>(-(i + 1)) + 1;
        if (back > e->char_count) {
            if (is_slice) {
                return data;
            }
            index_error();
        }
        target = e->char_count - back;
    } else {
        target = static_cast<size_t>(i);
        if (e->char_count == NO_COUNT && e->char_pos > target) {
            // Back from the last position, which lies inside the text.
            size_t at = walk(data, e->char_pos, e->byte_pos, target);
            e->char_pos = target;
            e->byte_pos = at;
            return data + at;
        }
        if (e->char_count == NO_COUNT) {
            // Forward from the last position, watching for the end of the text.
            size_t from_char = e->char_pos, from_byte = e->byte_pos;
            const byte *s = data + from_byte;
            const byte *end = data + len;
            for (; from_char < target; from_char++) {
                if (s == end) {
                    e->char_count = from_char;
                    if (is_slice) {
                        return end;
                    }
                    index_error();
                }
                s = utf8_next_char(s);
            }
            if (s == end) {
                e->char_count = target;
                if (!is_slice) {
                    index_error();
                }
            }
            e->char_pos = target;
            e->byte_pos = static_cast<size_t>(s - data);
            return s;
        }
        if (target >= e->char_count) {
            if (is_slice) {
                return data + len;
            }
            index_error();
        }
    }
    if (e->char_count == len) {
        return data + target;  // ASCII: one byte per character
    }
    // Walk from the nearest known point: the start, the end or the last index.
    size_t from_char = 0, from_byte = 0;
    if (distance(target, e->char_pos) < target) {
        from_char = e->char_pos;
        from_byte = e->byte_pos;
    }
    if (e->char_count - target < distance(target, from_char)) {
        from_char = e->char_count;
        from_byte = len;
    }
    size_t at = walk(data, from_char, from_byte, target);
    e->char_pos = target;
    e->byte_pos = at;
    return data + at;
}

}  // namespace

namespace {

__attribute__((noinline)) const byte *index_to_ptr_walk(const ol_obj_type_t *type, const byte *self_data,
                                                        size_t self_len, ol_obj_t index, bool is_slice);

}  // namespace

// An index inside the text last indexed, known to be ASCII, costs a few
// compares; everything else takes the walk and its errors.
const byte *str_index_to_ptr(const ol_obj_type_t *type, const byte *self_data, size_t self_len,
                             ol_obj_t index, bool is_slice) {
    const index_entry_t *e = last_used;
    if (e != nullptr && e->data == self_data && e->len == self_len && e->char_count == self_len &&
        type == &ol_type_str && ol_obj_is_small_int(index)) {
        ol_int_t i = ol_obj_small_int_value(index);
        size_t at = static_cast<size_t>(i < 0 ? i + static_cast<ol_int_t>(self_len) : i);
        if (at < self_len) {
            return self_data + at;
        }
    }
    return index_to_ptr_walk(type, self_data, self_len, index, is_slice);
}

namespace {

const byte *index_to_ptr_walk(const ol_obj_type_t *type, const byte *self_data, size_t self_len, ol_obj_t index,
                              bool is_slice) {
    if (type != &ol_type_str) {
        return self_data + ol_get_index(type, self_len, index, is_slice);
    }
    ol_int_t i;
    if (ol_obj_is_small_int(index)) {
        i = ol_obj_small_int_value(index);
    } else if (!ol_obj_get_int_maybe(index, &i)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("string indices must be integers, not %s"),
                                ol_obj_get_type_str(index));
    }
    if (self_len >= CACHED_MIN_LEN) {
        // An entry exists only for a text that was on the heap when it was
        // made, and goes when the text's block dies.
        index_entry_t *e = find_entry(self_data, self_len);
        if (e == nullptr && !utf8_is_continuation(*self_data) && gc_ptr_on_heap(self_data)) {
            e = new_entry(self_data, self_len);
        }
        if (e != nullptr) {
            return cached_index_to_ptr(e, self_data, self_len, i, is_slice);
        }
    }
    const byte *end = self_data + self_len;
    const byte *s;
    if (i < 0) {
        s = end;
        for (; i < 0; i++) {
            if (s == self_data) {
                if (is_slice) {
                    return self_data;
                }
                index_error();
            }
            do {
                s--;
            } while (s > self_data && utf8_is_continuation(*s));
        }
    } else {
        s = self_data;
        for (; i > 0; i--) {
            if (s == end) {
                if (is_slice) {
                    return end;
                }
                index_error();
            }
            s = utf8_next_char(s);
        }
        if (s == end && !is_slice) {
            index_error();
        }
    }
    return s;
}

}  // namespace

void str_index_cache_forget(const void *lo, const void *hi) {
    for (index_entry_t &e : entries) {
        if (e.data != nullptr && static_cast<const void *>(e.data) >= lo && static_cast<const void *>(e.data) < hi) {
            e.data = nullptr;
        }
    }
}

void str_index_cache_after_sweep() {
    for (index_entry_t &e : entries) {
        if (e.data != nullptr && !gc_ptr_in_use(e.data)) {
            e.data = nullptr;
        }
    }
}
