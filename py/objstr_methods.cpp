// The methods of str and bytes, in one constant table that also serves
// bytearray and array: each type's locals dictionary is a window into it, so
// shared methods are stored once. Case mapping and the is-tests are ASCII only.
#include <cstring>

#include "py/argcheck.h"
#include "py/objarray_impl.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr_impl.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "py/vstr.h"

// Carries out text and byte-string methods by working on raw byte ranges and building new objects
// from the results. Method calls arrive with self first, and thin entry functions pass them to
// shared workers along with a direction, a side or a flag. The workers take data pointers and
// lengths from the objects, search or scan between them, and return an integer, a bool, or pieces
// of self's type. Where a result has to be assembled, its size is known first, the buffer is
// allocated, the data pointers are fetched again, and then the bytes are written. Positions and
// counts are in characters for str and in bytes for the byte types.
static const char whitespace[] = " \t\n\r\v\f";

// Gives the empty value of a result type. A bytearray is mutable, so a new one is made on each
// call and two results cannot alias; the str and bytes cases can hand out a shared constant.
static ol_obj_t empty_of_type(const ol_obj_type_t *type) {
    if (type == &ol_type_bytearray) {
        return ol_obj_new_bytearray_of_zeros(0);
    }
    return type == &ol_type_str ? ol_obj_new_qstr(OL_QSTR_) : ol_const_empty_bytes();
}

// A result that has self's text: self itself, except that a bytearray, being
// mutable, is never shared with the result.
static ol_obj_t same_text(ol_obj_t self_in) {
    if (!ol_obj_is_type(self_in, &ol_type_bytearray)) {
        return self_in;
    }
    size_t len;
    const byte *data = str_bytes_like_data(self_in, &len);
    return ol_obj_new_bytearray(len, data);
}

// Slice-bound arguments are converted to integers before self's data is read,
// since a conversion may run Python code that changes a bytearray.
static ol_obj_t bound_arg(ol_obj_t arg) {
    ol_int_t v;
    // None and small integers need no conversion. An argument that does not convert is returned
    // unchanged, which leaves it to str_index_to_ptr when get_range resolves the bound.
    if (arg == ol_const_none || ol_obj_is_small_int(arg) || !ol_obj_get_int_maybe(arg, &v)) {
        return arg;
    }
    return ol_obj_new_int(v);
}

// The text of self and its range [start, end) from optional slice bounds at
// args[first] and args[first + 1]; None means absent.
struct str_range_t {
    const ol_obj_type_t *type;
    const byte *data;
    // Length in bytes of the whole text, not of the range.
    size_t len;
    // May lie after end, since the two bounds are resolved independently; users of the range
    // compare the two before subtracting them.
    const byte *start;
    const byte *end;
};

// Fills r in two phases: both bounds are converted first, and then the data pointer is read and
// the bounds are turned into pointers into it. Without bounds the range is the whole text. Nothing
// here orders start and end, so bounds of 3 and 1 give a start two positions after the end.
static void get_range(size_t n_args, const ol_obj_t *args, size_t first, str_range_t *r) {
    ol_obj_t start = n_args > first ? bound_arg(args[first]) : ol_const_none;
    ol_obj_t end = n_args > first + 1 ? bound_arg(args[first + 1]) : ol_const_none;
    r->type = ol_obj_get_type(args[0]);
    r->data = str_bytes_like_data(args[0], &r->len);
    r->start = r->data;
    r->end = r->data + r->len;
    if (start != ol_const_none) {
        r->start = str_index_to_ptr(r->type, r->data, r->len, start, true);
    }
    if (end != ol_const_none) {
        r->end = str_index_to_ptr(r->type, r->data, r->len, end, true);
    }
}

// Turns a match pointer into the index Python sees. In the str "añb" the letter b is at byte
// offset 3, because ñ takes two bytes, but its index is 2; the same bytes in a bytes object give
// 3. The count runs from the beginning of the data, not of the range, so a result found with a
// start bound is still relative to the whole text.
static ol_obj_t position_of(const str_range_t *r, const byte *p) {
    size_t i = r->type == &ol_type_str ? utf8_ptr_to_index(r->data, p) : static_cast<size_t>(p - r->data);
    return ol_obj_new_small_int(static_cast<ol_int_t>(i));
}

// ---------------------------------------------------------------------------
// Searching.

static ol_obj_t str_finder(size_t n_args, const ol_obj_t *args, int direction, bool is_index) {
    str_range_t r;
    get_range(n_args, args, 2, &r);
    str_check_arg_type(r.type, args[1]);
    size_t nlen;
    const byte *needle = str_bytes_like_data(args[1], &nlen);
    const byte *p = nullptr;
    // An inverted range counts as a miss. The test has to come before the subtraction, whose
    // negative result would become a huge length.
    if (r.end >= r.start) {
        p = find_subbytes(r.start, r.end - r.start, needle, nlen, direction);
    }
    if (p == nullptr) {
        if (is_index) {
            ol_raise_ValueError(OL_ERROR_TEXT("substring not found"));
        }
        return ol_obj_new_small_int(-1);
    }
    return position_of(&r, p);
}

static ol_obj_t str_find(size_t n_args, const ol_obj_t *args) { return str_finder(n_args, args, 1, false); }
// The argument limits include self, so 2 to 4 means a needle and up to two slice bounds. The lower
// limit is what lets the worker read args[1] without checking n_args.
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
static ol_obj_t str_rfind(size_t n_args, const ol_obj_t *args) { return str_finder(n_args, args, -1, false); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
static ol_obj_t str_index(size_t n_args, const ol_obj_t *args) { return str_finder(n_args, args, 1, true); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
static ol_obj_t str_rindex(size_t n_args, const ol_obj_t *args) { return str_finder(n_args, args, -1, true); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);

// Counts matches that do not overlap by restarting the search just after each one:
// "aaaa".count("aa") matches at 0 and 2 and gives 2.
static ol_obj_t str_count(size_t n_args, const ol_obj_t *args) {
    str_range_t r;
    get_range(n_args, args, 2, &r);
    str_check_arg_type(r.type, args[1]);
    size_t nlen;
    const byte *needle = str_bytes_like_data(args[1], &nlen);
    // Tested before the empty needle case, so an inverted range gives 0 there too and its length
    // is not computed.
    if (r.end < r.start) {
        return ol_obj_new_small_int(0);
    }
    bool is_str = r.type == &ol_type_str;
    // An empty needle matches before each character and once at the end, hence length plus one:
    // "añ" gives 3 as a str, and 4 as its three UTF-8 bytes. It cannot go through the loop below,
    // where p would advance by nlen, which is zero.
    if (nlen == 0) {
        size_t n = is_str ? utf8_charlen(r.start, r.end - r.start) : static_cast<size_t>(r.end - r.start);
        return ol_obj_new_small_int(static_cast<ol_int_t>(n + 1));
    }
    // A str needle starts with a byte that begins a character, so a match at
    // any byte is one at a character boundary.
    ol_int_t count = 0;
    for (const byte *p = r.start;;) {
        p = find_subbytes(p, r.end - p, needle, nlen, 1);
        if (p == nullptr) {
            break;
        }
        count++;
        // Steps over the whole match, which keeps matches from overlapping and makes the loop
        // progress.
        p += nlen;
    }
    return ol_obj_new_small_int(count);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);

// Compares the candidate with the first or last bytes of the range.
static bool affix_matches(const str_range_t *r, ol_obj_t candidate, bool at_end) {
    size_t clen;
    const byte *c = ol_str_type_is_bytes_like(r->type) && ol_obj_is_type(candidate, &ol_type_bytearray)
                        ? str_bytes_like_data(candidate, &clen)
                        : ol_obj_str_get_data(candidate, &clen);
    // The length test guards the pointer arithmetic below: with a candidate longer than the range,
    // end - clen would fall before start and the comparison would read outside the range.
    if (r->end < r->start || clen > static_cast<size_t>(r->end - r->start)) {
        return false;
    }
    return std::memcmp(at_end ? r->end - clen : r->start, c, clen) == 0;
}

// Shared worker of startswith and endswith. A tuple argument succeeds at the first item that
// matches, so later items are not examined, and an empty tuple gives False. The range is resolved
// once and reused for the items.
static ol_obj_t str_affix(size_t n_args, const ol_obj_t *args, bool at_end) {
    str_range_t r;
    get_range(n_args, args, 2, &r);
    if (ol_obj_is_type(args[1], &ol_type_tuple)) {
        const ol_obj_tuple_t *t = ol_obj_to_ptr<const ol_obj_tuple_t>(args[1]);
        for (size_t i = 0; i < t->len; i++) {
            if (affix_matches(&r, t->items[i], at_end)) {
                return ol_const_true;
            }
        }
        return ol_const_false;
    }
    return ol_obj_new_bool(affix_matches(&r, args[1], at_end));
}

static ol_obj_t str_startswith(size_t n_args, const ol_obj_t *args) { return str_affix(n_args, args, false); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
static ol_obj_t str_endswith(size_t n_args, const ol_obj_t *args) { return str_affix(n_args, args, true); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);

// ---------------------------------------------------------------------------
// Splitting and joining.

// The separator of split/rsplit/partition: self's type, not empty.
static const byte *get_separator(const ol_obj_type_t *type, ol_obj_t sep, size_t *len) {
    str_check_arg_type(type, sep);
    const byte *data = str_bytes_like_data(sep, len);
    // Callers move past a match by the separator's length. With a length of zero the loop in
    // str_split would stay at the same position and not finish.
    if (*len == 0) {
        ol_raise_ValueError(OL_ERROR_TEXT("empty separator"));
    }
    return data;
}

// Pieces between separators (or white space) start and end at character
// boundaries.
static void append_piece(ol_obj_t list, const ol_obj_type_t *type, const byte *from, const byte *to) {
    ol_obj_list_append(list, str_new_piece(type, from, to - from));
}

// Two modes share this function. With no separator, runs of white space delimit words and no empty
// pieces arise, so a blank text gives an empty list. With a separator, each occurrence delimits,
// so ",a" split on "," gives "" and "a", and an empty text gives one empty piece. A negative
// splits means no limit and is not decremented.
static ol_obj_t str_split(size_t n_args, const ol_obj_t *args) {
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    // Converted before self's data pointer is taken, for the same reason as in bound_arg.
    ol_int_t splits = n_args > 2 ? ol_obj_get_int(args[2]) : -1;
    // The pieces are read from self's data, which args[0] keeps alive.
    size_t len;
    const byte *s = str_bytes_like_data(args[0], &len);
    const byte *top = s + len;
    ol_obj_t result = ol_obj_new_list(0, nullptr);
    if (n_args < 2 || args[1] == ol_const_none) {
        // Leading white space is dropped even when the limit is 0, because this loop comes before
        // the limit is tested.
        while (s < top && unichar_isspace(*s)) {
            s++;
        }
        while (s < top && splits != 0) {
            const byte *word = s;
            while (s < top && !unichar_isspace(*s)) {
                s++;
            }
            append_piece(result, type, word, s);
            // Skipping the whole run here means s is either at the start of the next word or at
            // top when the loop condition is tested again.
            while (s < top && unichar_isspace(*s)) {
                s++;
            }
            if (splits > 0) {
                splits--;
            }
        }
        // Reached with text left over only when the limit ran out. The rest is kept as it is,
        // including white space at its end: " a  b c " with a limit of 1 gives "a" and "b c ".
        if (s < top) {
            append_piece(result, type, s, top);
        }
        return result;
    }
    size_t sep_len;
    const byte *sep = get_separator(type, args[1], &sep_len);
    for (;;) {
        // Once the limit is used up the search is skipped and treated as a miss, so what remains
        // becomes the last piece.
        const byte *p = splits == 0 ? nullptr : find_subbytes(s, top - s, sep, sep_len, 1);
        if (p == nullptr) {
            break;
        }
        append_piece(result, type, s, p);
        s = p + sep_len;
        if (splits > 0) {
            splits--;
        }
    }
    // The text after the last separator is added even when it is empty, so the list has one piece
    // more than the separators consumed.
    append_piece(result, type, s, top);
    return result;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_split_obj, 1, 3, str_split);

// Splits from the right when there is a limit. "a,b,c" with "," and 1 finds the comma at offset 3,
// adds "c", then adds the remaining "a,b", and the final reversal gives "a,b", "c".
static ol_obj_t str_rsplit(size_t n_args, const ol_obj_t *args) {
    // With no limit, or a negative one, the work goes to str_split, which also handles a None
    // separator in that case.
    if (n_args < 3 || ol_obj_get_int(args[2]) < 0) {
        return str_split(n_args, args);
    }
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    // White space splitting from the right is not supported with a limit of zero or more, so this
    // raises instead of returning a differently split list.
    if (args[1] == ol_const_none) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("rsplit(None,n)"));
    }
    size_t sep_len;
    const byte *sep = get_separator(type, args[1], &sep_len);
    ol_int_t splits = ol_obj_get_int(args[2]);
    size_t len;
    const byte *data = str_bytes_like_data(args[0], &len);
    const byte *top = data + len;
    ol_obj_t result = ol_obj_new_list(0, nullptr);
    while (splits > 0) {
        // The searched range runs from data to top and shrinks at its right end, so each search
        // finds the last separator not yet consumed.
        const byte *p = find_subbytes(data, top - data, sep, sep_len, -1);
        if (p == nullptr) {
            break;
        }
        append_piece(result, type, p + sep_len, top);
        top = p;
        splits--;
    }
    append_piece(result, type, data, top);
    // The pieces were found right to left.
    ol_obj_list_t *list = ol_obj_to_ptr<ol_obj_list_t>(result);
    // The list has at least the piece added after the loop, so len - 1 does not wrap below zero.
    // Swapping stops when the indices meet or cross, which leaves a middle item in place.
    for (size_t i = 0, j = list->len - 1; i < j; i++, j--) {
        ol_obj_t t = list->items[i];
        list->items[i] = list->items[j];
        list->items[j] = t;
    }
    return result;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rsplit_obj, 1, 3, str_rsplit);

// Breaks at "\n", "\r" and the pair "\r\n". A line end at the very end of the text adds no empty
// piece: "a\r\nb\n" gives "a" and "b", or "a\r\n" and "b\n" with keepends.
static ol_obj_t str_splitlines(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_keepends, OL_ARG_BOOL, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[1];
    // Self is skipped, so the parser sees just the arguments that follow it.
    ol_arg_parse_all(n_args - 1, args + 1, kwargs, 1, allowed, vals);
    bool keepends = vals[0].u_bool;
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    size_t len;
    const byte *s = str_bytes_like_data(args[0], &len);
    const byte *top = s + len;
    ol_obj_t result = ol_obj_new_list(0, nullptr);
    while (s < top) {
        const byte *line = s;
        while (s < top && *s != '\n' && *s != '\r') {
            s++;
        }
        const byte *line_end = s;
        if (s < top) {
            // The pair "\r\n" is one line end and is consumed as two bytes. Testing s + 1 < top
            // first keeps the look-ahead inside the data when "\r" is the last byte.
            s += (*s == '\r' && s + 1 < top && s[1] == '\n') ? 2 : 1;
        }
        append_piece(result, type, line, keepends ? s : line_end);
    }
    return result;
}
OL_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);

// Joins in two passes over the items: the first checks types and adds up lengths, the second
// copies into a buffer of exactly that size. Since both passes need the items, an iterable that is
// neither a tuple nor a list is first collected into a list.
static ol_obj_t str_join(ol_obj_t self_in, ol_obj_t arg) {
    const ol_obj_type_t *type = ol_obj_get_type(self_in);
    size_t n;
    ol_obj_t *items;
    if (!ol_obj_tuple_or_list_items(arg, &n, &items)) {
        ol_obj_t list = ol_obj_new_list(0, nullptr);
        ol_obj_iter_buf_t iter_buf;
        ol_obj_t iter = ol_getiter(arg, &iter_buf);
        ol_obj_t item;
        while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
            ol_obj_list_append(list, item);
        }
        // The item pointer is taken after the list is complete, since appending can move the
        // list's storage.
        ol_obj_tuple_or_list_items(list, &n, &items);
        // Replaces the iterable, so that arg refers to the object that owns the items.
        arg = list;
    }
    size_t sep_len;
    str_bytes_like_data(self_in, &sep_len);
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        const ol_obj_type_t *t = ol_obj_get_type(items[i]);
        // Either the types are equal or both are bytes-like. So bytes and bytearray items may be
        // mixed under a byte separator, while a str separator takes just str items.
        if (t != type && !(ol_str_type_is_bytes_like(t) && ol_str_type_is_bytes_like(type))) {
            ol_raise_TypeError(OL_ERROR_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t l;
        str_bytes_like_data(items[i], &l);
        // A separator is counted before each item but the first, matching the copy loop below: ","
        // joining "ab" and "c" gives 2, then 1 + 1, in total 4 bytes.
        total += l + (i > 0 ? sep_len : 0);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, total);
    // Data pointers are fetched after the allocation: self and the items are
    // held by self_in and arg.
    const byte *sep = str_bytes_like_data(self_in, &sep_len);
    char *out = vstr.buf;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            std::memcpy(out, sep, sep_len);
            out += sep_len;
        }
        size_t l;
        const byte *d = str_bytes_like_data(items[i], &l);
        std::memcpy(out, d, l);
        out += l;
    }
    // The result takes self's type, not that of the items: a bytearray separator joining bytes
    // items produces a bytearray.
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}
OL_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

// Shared worker of partition and rpartition, where direction picks the first or last separator. It
// returns a tuple of three values of self's type, whether or not the separator is found.
static ol_obj_t str_partitioner(ol_obj_t self_in, ol_obj_t arg, int direction) {
    const ol_obj_type_t *type = ol_obj_get_type(self_in);
    size_t sep_len;
    const byte *sep = get_separator(type, arg, &sep_len);
    // The separator object goes into the result, so it must have self's type and must not be a
    // mutable object the caller still holds. A str or bytes argument of self's own type is reused;
    // a bytearray self, or a separator of a different byte type, gets a new object.
    ol_obj_t sep_obj = ol_obj_get_type(arg) == type && type != &ol_type_bytearray
                           ? arg
                           : ol_obj_new_str_of_type(type, sep, sep_len);
    size_t len;
    const byte *data = str_bytes_like_data(self_in, &len);
    // From here on the separator is read from sep_obj, the object that the result will hold.
    sep = str_bytes_like_data(sep_obj, &sep_len);
    ol_obj_t parts[3];
    const byte *p = find_subbytes(data, len, sep, sep_len, direction);
    // On a miss the whole text goes to the side where the search began: first for partition, last
    // for rpartition. The two empty values come from separate calls, so that for a bytearray they
    // are distinct objects.
    if (p == nullptr) {
        ol_obj_t empty = empty_of_type(type);
        parts[0] = direction > 0 ? same_text(self_in) : empty;
        parts[1] = empty_of_type(type);
        parts[2] = direction > 0 ? empty_of_type(type) : same_text(self_in);
    } else {
        // For "a=b=c" partition matches at offset 1 and gives "a", "=", "b=c"; the last length is
        // 5 - (1 + 1) = 3. rpartition matches at offset 3 and gives "a=b", "=", "c".
        parts[0] = str_new_piece(type, data, p - data);
        parts[1] = sep_obj;
        parts[2] = str_new_piece(type, p + sep_len, data + len - (p + sep_len));
    }
    return ol_obj_new_tuple(3, parts);
}

static ol_obj_t str_partition(ol_obj_t self_in, ol_obj_t arg) { return str_partitioner(self_in, arg, 1); }
OL_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
static ol_obj_t str_rpartition(ol_obj_t self_in, ol_obj_t arg) { return str_partitioner(self_in, arg, -1); }
OL_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);

// ---------------------------------------------------------------------------
// Stripping, replacing, padding and case.

enum strip_kind_t { STRIP_LEFT = 1, STRIP_RIGHT = 2, STRIP_BOTH = 3 };

// Narrows the range first to last from the chosen sides and copies what is left. The characters to
// strip are a set, not a prefix or suffix, so their order in the argument does not matter.
static ol_obj_t str_uni_strip(strip_kind_t kind, size_t n_args, const ol_obj_t *args) {
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    const byte *chars = reinterpret_cast<const byte *>(whitespace);
    // The terminating NUL of the literal is left out; counting it would make NUL bytes strippable
    // by default.
    size_t chars_len = sizeof(whitespace) - 1;
    if (n_args > 1 && args[1] != ol_const_none) {
        str_check_arg_type(type, args[1]);
        chars = str_bytes_like_data(args[1], &chars_len);
    }
    size_t len;
    const byte *data = str_bytes_like_data(args[0], &len);
    size_t first = 0;
    size_t last = len;
    if (kind & STRIP_LEFT) {
        while (first < len && std::memchr(chars, data[first], chars_len) != nullptr) {
            first++;
        }
    }
    if (kind & STRIP_RIGHT) {
        // Stopping at first keeps the two scans from crossing when the whole text is strippable,
        // so last - first cannot go below zero.
        while (last > first && std::memchr(chars, data[last - 1], chars_len) != nullptr) {
            last--;
        }
    }
    // Nothing was stripped, so no copy is needed for an immutable self. An empty text also ends
    // here.
    if (first == 0 && last == len) {
        return same_text(args[0]);
    }
    if (first == last) {
        return empty_of_type(type);
    }
    return ol_obj_new_str_of_type(type, data + first, last - first);
}

static ol_obj_t str_strip(size_t n_args, const ol_obj_t *args) { return str_uni_strip(STRIP_BOTH, n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
static ol_obj_t str_lstrip(size_t n_args, const ol_obj_t *args) { return str_uni_strip(STRIP_LEFT, n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
static ol_obj_t str_rstrip(size_t n_args, const ol_obj_t *args) { return str_uni_strip(STRIP_RIGHT, n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);

// One pass of replace: counts the output bytes, and writes them when out is
// given. An empty old inserts new before every character (every byte for the
// byte types) and at the end, so that a str stays valid UTF-8.
static size_t replace_pass(bool is_str, const byte *s, size_t len, const byte *old, size_t old_len,
                           const byte *rep, size_t rep_len, ol_int_t count, byte *out, ol_int_t *replaced) {
    const byte *end = s + len;
    size_t n = 0;
    *replaced = 0;
    // Both the counting and the writing pass go through this helper, so the total measured in the
    // first equals the bytes written in the second.
    auto put = [&](const byte *from, size_t l) {
        if (out != nullptr) {
            std::memcpy(out + n, from, l);
        }
        n += l;
    };
    for (;;) {
        // A negative count means no limit. The test precedes the search, so the text after the
        // last allowed replacement is left for the final put.
        if (count >= 0 && *replaced >= count) {
            break;
        }
        const byte *p = old_len == 0 ? s : find_subbytes(s, end - s, old, old_len, 1);
        if (p == nullptr) {
            break;
        }
        put(s, p - s);
        put(rep, rep_len);
        ++*replaced;
        if (old_len != 0) {
            // Resumes after the match, so matches do not overlap and the inserted text is not
            // searched again.
            s = p + old_len;
        } else if (p == end) {
            s = end;
            break;
        } else {
            // With an empty old, one unit is copied after each insertion so that the loop
            // advances. "ab" with "-" becomes "-a-b-", the last "-" coming from the pass where p
            // equals end; with a count of 2 it is "-a-b".
            const byte *next = is_str ? utf8_next_char(p) : p + 1;
            put(p, next - p);
            s = next;
        }
    }
    // Copies the part that was not searched or had no match; this is zero bytes when the empty-old
    // case ran through to the end.
    put(s, end - s);
    return n;
}

// Runs replace_pass twice with the same inputs, first to measure and then to write. When there is
// nothing to replace it returns through same_text without allocating the output buffer.
static ol_obj_t str_replace(size_t n_args, const ol_obj_t *args) {
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    ol_int_t count = n_args > 3 ? ol_obj_get_int(args[3]) : -1;
    if (count == 0) {
        return same_text(args[0]);
    }
    str_check_arg_type(type, args[1]);
    str_check_arg_type(type, args[2]);
    size_t len, old_len, rep_len;
    const byte *data = str_bytes_like_data(args[0], &len);
    const byte *old = str_bytes_like_data(args[1], &old_len);
    const byte *rep = str_bytes_like_data(args[2], &rep_len);
    if (len < old_len) {
        return same_text(args[0]);
    }
    bool is_str = type == &ol_type_str;
    ol_int_t replaced;
    // The null out pointer selects counting only, so total is the exact size needed for the
    // buffer.
    size_t total = replace_pass(is_str, data, len, old, old_len, rep, rep_len, count, nullptr, &replaced);
    if (replaced == 0) {
        return same_text(args[0]);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, total);
    // Pointers and lengths are fetched again after the allocation, and the second pass must see
    // the same contents as the first, since the buffer was sized from it.
    data = str_bytes_like_data(args[0], &len);
    old = str_bytes_like_data(args[1], &old_len);
    rep = str_bytes_like_data(args[2], &rep_len);
    replace_pass(is_str, data, len, old, old_len, rep, rep_len, count, reinterpret_cast<byte *>(vstr.buf), &replaced);
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

static ol_obj_t str_center(ol_obj_t self_in, ol_obj_t width_in) {
    const ol_obj_type_t *type = ol_obj_get_type(self_in);
    ol_int_t width = ol_obj_get_int(width_in);
    size_t len;
    str_bytes_like_data(self_in, &len);
    // The width must be positive before it is cast to an unsigned type, or a negative one would
    // look huge. Past this test len is less than width, so the subtraction below cannot wrap.
    if (width <= 0 || len >= static_cast<size_t>(width)) {
        return same_text(self_in);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, static_cast<size_t>(width));
    // The whole buffer is filled with spaces and the text is copied over the middle, so the two
    // sides need no separate handling.
    std::memset(vstr.buf, ' ', vstr.len);
    const byte *data = str_bytes_like_data(self_in, &len);
    // The division rounds down, so an odd amount of padding puts the extra space on the right:
    // "ab" in a width of 5 gets (5 - 2) / 2 = 1 space before and 2 after.
    std::memcpy(vstr.buf + (width - len) / 2, data, len);
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}
OL_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);

// The conversion is a template argument, giving lower and upper their own instance of one loop.
// Each input byte yields one output byte, so the buffer can be allocated at the final length
// beforehand.
template <unichar (*conv)(unichar)>
static ol_obj_t str_caseconv(ol_obj_t self_in) {
    const ol_obj_type_t *type = ol_obj_get_type(self_in);
    size_t len;
    str_bytes_like_data(self_in, &len);
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    const byte *data = str_bytes_like_data(self_in, &len);
    for (size_t i = 0; i < len; i++) {
        vstr.buf[i] = static_cast<char>(conv(data[i]));
    }
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}

static ol_obj_t str_lower(ol_obj_t self_in) { return str_caseconv<unichar_tolower>(self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
static ol_obj_t str_upper(ol_obj_t self_in) { return str_caseconv<unichar_toupper>(self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);

// Every byte in the class (bits of unichar_class_table); a byte of 128 or
// more is in none.
static ol_obj_t str_uni_istype(uint8_t class_bits, ol_obj_t self_in) {
    size_t len;
    const byte *data = str_bytes_like_data(self_in, &len);
    // An empty text is False, although the loop below would find no byte outside the class.
    if (len == 0) {
        return ol_const_false;
    }
    for (size_t i = 0; i < len; i++) {
        if (!unichar_has_class(data[i], class_bits)) {
            return ol_const_false;
        }
    }
    return ol_const_true;
}

// isupper/islower: no letter of the other case, and at least one letter.
static ol_obj_t str_uni_iscase(bool upper, ol_obj_t self_in) {
    size_t len;
    const byte *data = str_bytes_like_data(self_in, &len);
    bool seen = false;
    for (size_t i = 0; i < len; i++) {
        // Digits, punctuation and other non-letters are passed over: "A1" is upper case, while
        // "12" is neither upper nor lower because seen stays false.
        if (unichar_isalpha(data[i])) {
            if ((upper ? unichar_islower(data[i]) : unichar_isupper(data[i]))) {
                return ol_const_false;
            }
            seen = true;
        }
    }
    return ol_obj_new_bool(seen);
}

static ol_obj_t str_isspace(ol_obj_t self_in) { return str_uni_istype(UNICHAR_SPACE, self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
static ol_obj_t str_isalpha(ol_obj_t self_in) { return str_uni_istype(UNICHAR_ALPHA, self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
static ol_obj_t str_isdigit(ol_obj_t self_in) { return str_uni_istype(UNICHAR_DIGIT, self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
static ol_obj_t str_isupper(ol_obj_t self_in) { return str_uni_iscase(true, self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
static ol_obj_t str_islower(ol_obj_t self_in) { return str_uni_iscase(false, self_in); }
OL_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);

// ---------------------------------------------------------------------------
// Formatting, conversions and hexadecimal text.

OL_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, ol_obj_str_format);

// encode and decode are the constructors with self first; the encoding is not
// examined.
static ol_obj_t convert_via(const ol_obj_type_t *target, size_t n_args, const ol_obj_t *args) {
    // Arranges the constructor's arguments as text, encoding and error handling. The encoding is
    // filled in when it is absent, since the constructor is called with at least two arguments.
    ol_obj_t cargs[3] = {args[0], n_args > 1 ? args[1] : ol_obj_new_qstr(OL_QSTR_utf_dash_8),
                         n_args > 2 ? args[2] : ol_const_none};
    // The third argument is counted only if the caller gave it, so the None placeholder in cargs
    // is not passed on as a real one. The 0 says there are no keyword arguments.
    return OL_TYPE_GET_SLOT(target, make_new)(target, n_args > 2 ? 3 : 2, 0, cargs);
}

static ol_obj_t str_encode(size_t n_args, const ol_obj_t *args) { return convert_via(&ol_type_bytes, n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, str_encode);
static ol_obj_t bytes_decode(size_t n_args, const ol_obj_t *args) { return convert_via(&ol_type_str, n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, bytes_decode);

// Writes two lower-case digits per byte, with an optional separator between bytes. The result is a
// str whatever buffer type self has.
static ol_obj_t bytes_hex(size_t n_args, const ol_obj_t *args) {
    ol_buffer_info_t bufinfo;
    ol_get_buffer_raise(args[0], &bufinfo, OL_BUFFER_READ);
    char sep = 0;
    if (n_args > 1) {
        size_t sep_len;
        const byte *s = ol_obj_str_get_data(args[1], &sep_len);
        // Only the first byte of the separator argument is used; an empty one is the same as
        // giving none.
        sep = sep_len > 0 ? static_cast<char>(s[0]) : 0;
    }
    // Handled before the size is computed, because len - 1 in the separator count would wrap for
    // an empty buffer.
    if (bufinfo.len == 0) {
        return ol_obj_new_qstr(OL_QSTR_);
    }
    // Separators go between bytes, one fewer than the bytes: three bytes with ":" need 6 + 2 = 8
    // characters, as in "01:02:03".
    size_t out_len = bufinfo.len * 2 + (sep ? bufinfo.len - 1 : 0);
    vstr_t vstr;
    vstr_init_len(&vstr, out_len);
    // Re-read: the allocation may have collected, though self holds the data.
    ol_get_buffer_raise(args[0], &bufinfo, OL_BUFFER_READ);
    static const char digits[] = "0123456789abcdef";
    char *out = vstr.buf;
    const byte *in = static_cast<const byte *>(bufinfo.buf);
    for (size_t i = 0; i < bufinfo.len; i++) {
        if (i > 0 && sep) {
            *out++ = sep;
        }
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 15];
    }
    return ol_obj_new_str_type_from_vstr(&ol_type_str, &vstr);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex);

// Reads digit pairs and skips white space between them, but not inside a pair: "01 02" gives two
// bytes, while "0 1" raises ValueError.
static ol_obj_t bytes_fromhex(ol_obj_t cls, ol_obj_t text) {
    ol_buffer_info_t bufinfo;
    ol_get_buffer_raise(text, &bufinfo, OL_BUFFER_READ);
    vstr_t vstr;
    // Two input characters make at most one byte, so this capacity covers the longest possible
    // result. The text is read again afterwards, as in bytes_hex.
    vstr_init(&vstr, bufinfo.len / 2 + 1);
    ol_get_buffer_raise(text, &bufinfo, OL_BUFFER_READ);
    const byte *p = static_cast<const byte *>(bufinfo.buf);
    const byte *end = p + bufinfo.len;
    while (p < end) {
        if (unichar_isspace(*p)) {
            p++;
            continue;
        }
        // The length is tested first, so p[1] is not read when a single digit is left at the end;
        // that case raises too.
        if (end - p < 2 || !unichar_isxdigit(p[0]) || !unichar_isxdigit(p[1])) {
            ol_raise_ValueError(OL_ERROR_TEXT("non-hex digit"));
        }
        // The first digit forms the high four bits: "a5" gives 10 << 4 | 5, which is 165.
        vstr_add_byte(&vstr, static_cast<byte>(unichar_xdigit_value(p[0]) << 4 | unichar_xdigit_value(p[1])));
        p += 2;
    }
    // As a class method this receives the class in place of an instance, and that class decides
    // the type of the result.
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(cls);
    if (type == &ol_type_bytes) {
        return ol_obj_new_bytes_from_vstr(&vstr);
    }
    return ol_obj_new_str_of_type(type, reinterpret_cast<const byte *>(vstr.buf), vstr.len);
}
OL_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
// Wraps the plain function as a class method in constant data, so the shared table can refer to it
// like the other entries.
constexpr ol_rom_obj_static_class_method_t bytes_fromhex_obj = {{&ol_type_classmethod},
                                                                 OL_ROM_PTR(&bytes_fromhex_fun_obj)};


// ---------------------------------------------------------------------------
// The shared table, in window order.

constexpr ol_rom_map_elem_t array_bytearray_str_bytes_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_append), OL_ROM_PTR(&ol_array_append_obj)},
    {OL_ROM_QSTR(OL_QSTR_extend), OL_ROM_PTR(&ol_array_extend_obj)},
    {OL_ROM_QSTR(OL_QSTR_hex), OL_ROM_PTR(&bytes_hex_obj)},
    {OL_ROM_QSTR(OL_QSTR_fromhex), OL_ROM_PTR(&bytes_fromhex_obj)},
    {OL_ROM_QSTR(OL_QSTR_decode), OL_ROM_PTR(&bytes_decode_obj)},
    {OL_ROM_QSTR(OL_QSTR_find), OL_ROM_PTR(&str_find_obj)},
    {OL_ROM_QSTR(OL_QSTR_rfind), OL_ROM_PTR(&str_rfind_obj)},
    {OL_ROM_QSTR(OL_QSTR_index), OL_ROM_PTR(&str_index_obj)},
    {OL_ROM_QSTR(OL_QSTR_rindex), OL_ROM_PTR(&str_rindex_obj)},
    {OL_ROM_QSTR(OL_QSTR_join), OL_ROM_PTR(&str_join_obj)},
    {OL_ROM_QSTR(OL_QSTR_split), OL_ROM_PTR(&str_split_obj)},
    {OL_ROM_QSTR(OL_QSTR_splitlines), OL_ROM_PTR(&str_splitlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_rsplit), OL_ROM_PTR(&str_rsplit_obj)},
    {OL_ROM_QSTR(OL_QSTR_startswith), OL_ROM_PTR(&str_startswith_obj)},
    {OL_ROM_QSTR(OL_QSTR_endswith), OL_ROM_PTR(&str_endswith_obj)},
    {OL_ROM_QSTR(OL_QSTR_strip), OL_ROM_PTR(&str_strip_obj)},
    {OL_ROM_QSTR(OL_QSTR_lstrip), OL_ROM_PTR(&str_lstrip_obj)},
    {OL_ROM_QSTR(OL_QSTR_rstrip), OL_ROM_PTR(&str_rstrip_obj)},
    {OL_ROM_QSTR(OL_QSTR_format), OL_ROM_PTR(&str_format_obj)},
    {OL_ROM_QSTR(OL_QSTR_replace), OL_ROM_PTR(&str_replace_obj)},
    {OL_ROM_QSTR(OL_QSTR_count), OL_ROM_PTR(&str_count_obj)},
    {OL_ROM_QSTR(OL_QSTR_partition), OL_ROM_PTR(&str_partition_obj)},
    {OL_ROM_QSTR(OL_QSTR_rpartition), OL_ROM_PTR(&str_rpartition_obj)},
    {OL_ROM_QSTR(OL_QSTR_center), OL_ROM_PTR(&str_center_obj)},
    {OL_ROM_QSTR(OL_QSTR_lower), OL_ROM_PTR(&str_lower_obj)},
    {OL_ROM_QSTR(OL_QSTR_upper), OL_ROM_PTR(&str_upper_obj)},
    {OL_ROM_QSTR(OL_QSTR_isspace), OL_ROM_PTR(&str_isspace_obj)},
    {OL_ROM_QSTR(OL_QSTR_isalpha), OL_ROM_PTR(&str_isalpha_obj)},
    {OL_ROM_QSTR(OL_QSTR_isdigit), OL_ROM_PTR(&str_isdigit_obj)},
    {OL_ROM_QSTR(OL_QSTR_isupper), OL_ROM_PTR(&str_isupper_obj)},
    {OL_ROM_QSTR(OL_QSTR_islower), OL_ROM_PTR(&str_islower_obj)},
    {OL_ROM_QSTR(OL_QSTR_encode), OL_ROM_PTR(&str_encode_obj)},
};
// The windows below are given as fixed offsets and lengths, so adding, removing or moving an entry
// shifts which methods a type gets. This check catches a changed count, but not a changed order.
static_assert(OL_ARRAY_SIZE(array_bytearray_str_bytes_locals_table) == 32);

// Does no bounds check; first plus the length given to ol_map_fixed must stay within the 32
// entries.
constexpr const ol_rom_map_elem_t *window(size_t first) { return array_bytearray_str_bytes_locals_table + first; }

// Entries 0 and 1, append and extend, which are the ones array shares with bytearray.
constexpr ol_obj_dict_t ol_obj_array_locals_dict = {{&ol_type_dict}, ol_map_fixed(window(0), 2)};
// Entries 0 to 30: the mutating methods, the byte conversions and the common text methods,
// stopping just before encode.
constexpr ol_obj_dict_t ol_obj_bytearray_locals_dict = {{&ol_type_dict}, ol_map_fixed(window(0), 31)};
// Entries 2 to 30: the bytearray window without append and extend, since bytes is immutable.
constexpr ol_obj_dict_t ol_obj_bytes_locals_dict = {{&ol_type_dict}, ol_map_fixed(window(2), 29)};
// Entries 5 to 31: starts at find, after hex, fromhex and decode, and runs to the end of the table
// to take in encode, which no other window includes.
constexpr ol_obj_dict_t ol_obj_str_locals_dict = {{&ol_type_dict}, ol_map_fixed(window(5), 27)};
