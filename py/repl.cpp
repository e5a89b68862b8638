// Whether a statement at the prompt continues, and completion of names from
// the interned strings that are attributes of __main__ (or of a dotted prefix).
#include "py/repl.h"

#include <cstring>

#include "py/map.h"
#include "py/objmodule.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"

namespace {

// Bytes from 0x80 up count as name characters, so a UTF-8 letter outside ASCII is never split from
// its word. NUL does not count, so a keyword at the very end of the text still ends as a whole
// word.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Leading spaces are not skipped, so the keyword must be the first thing in the text.
bool starts_compound_statement(const char *text) {
    if (text[0] == '@') {
        return true;
    }
    static constexpr const char *keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    for (const char *kw : keywords) {
        size_t n = std::strlen(kw);
        // A match of n characters means text[n] is at worst the closing NUL, so reading it is in
        // bounds. The test keeps "format" from passing as "for".
        if (std::strncmp(text, kw, n) == 0 && !is_name_char(text[n])) {
            return true;
        }
    }
    return false;
}

enum quote_t { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE };

}  // namespace

// One pass tracks the open quote and the bracket depth; the state left at the end of the text then
// decides. The empty text returns early because the last character is read through i[-1] further
// down.
bool ol_repl_continue_with_input(const char *text) {
    if (text[0] == '\0') {
        return false;
    }
    bool compound = starts_compound_statement(text);
    quote_t in_quote = Q_NONE;
    int brackets = 0;
    const char *i = text;
    for (; *i != '\0'; i++) {
        char c = *i;
        if (in_quote == Q_NONE) {
            if (c == '\'' || c == '"') {
                // i[2] is read only when i[1] is a quote, so the look-ahead stops at the NUL. For
                // '' the test fails, and the second quote closes the string on the next round.
                bool triple = i[1] == c && i[2] == c;
                if (c == '\'') {
                    in_quote = triple ? Q_3_SINGLE : Q_1_SINGLE;
                } else {
                    in_quote = triple ? Q_3_DOUBLE : Q_1_DOUBLE;
                }
                if (triple) {
                    // With the loop's own step this passes all three quotes, so none of them is
                    // taken for a closing one.
                    i += 2;
                }
            } else if (c == '(' || c == '[' || c == '{') {
                // Only the depth is kept, not the kind of bracket, and brackets inside strings
                // never get here.
                brackets++;
            } else if (c == ')' || c == ']' || c == '}') {
                brackets--;
            }
            continue;
        }
        // An escaped quote must not close the string. A doubled backslash is skipped as a pair, so
        // in 'a\\' the last quote still closes.
        if (c == '\\' && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            i++;
            continue;
        }
        if ((in_quote == Q_1_SINGLE && c == '\'') || (in_quote == Q_1_DOUBLE && c == '"')) {
            in_quote = Q_NONE;
        } else if ((in_quote == Q_3_SINGLE || in_quote == Q_3_DOUBLE) && i[1] == c && i[2] == c &&
                   c == (in_quote == Q_3_SINGLE ? '\'' : '"')) {
            i += 2;
            in_quote = Q_NONE;
        }
    }
    if (in_quote == Q_3_SINGLE || in_quote == Q_3_DOUBLE) {
        return true;
    }
    // Inside an unclosed one-line string the bracket depth is ignored, since more lines could not
    // close that string.
    if (in_quote == Q_NONE && brackets > 0) {
        return true;
    }
    char last = i[-1];
    if (last == '\\') {
        return true;
    }
    // A compound statement goes on until an empty line is entered: "if x:\n  y" asks for more, "if
    // x:\n  y\n" is complete.
    return compound && last != '\n';
}

// ---------------------------------------------------------------------------
// Completion.

namespace {

constexpr size_t SLOT = 16;
constexpr size_t LINE = 64;

// The newest pool knows how many strings lie in the pools before it, so the chain need not be
// walked. Valid numbers are below this count.
size_t qstr_count() {
    const qstr_pool_t *pool = OL_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

// Whether obj has the attribute q, loading it without raising and without
// printing warnings.
bool has_attr(ol_obj_t obj, qstr q) {
    ol_obj_t dest[2];
    ol_load_method_protected(obj, q, dest, true);
    return dest[0] != OL_OBJ_NULL;
}

bool is_builtin_module(qstr q) {
    const ol_map_t *maps[] = {&ol_builtin_module_map, &ol_builtin_extensible_module_map};
    for (const ol_map_t *map : maps) {
        for (size_t i = 0; i < map->alloc; i++) {
            // Comparing words is enough, as equal interned texts share one number.
            if (map->rom_table[i].key.word == ol_obj_new_qstr(q)) {
                return true;
            }
        }
    }
    return false;
}

// Whether q is a candidate for the prefix: starts with it and is an attribute
// (or a module name); an empty prefix skips names starting with "_".
bool is_candidate(qstr q, const char *prefix, size_t prefix_len, ol_obj_t obj, bool import) {
    size_t len;
    const char *d = reinterpret_cast<const char *>(qstr_data(q, &len));
    if (len < prefix_len || std::strncmp(d, prefix, prefix_len) != 0) {
        return false;
    }
    if (prefix_len == 0 && (len == 0 || d[0] == '_')) {
        return false;
    }
    if (len == 0) {
        return false;
    }
    return import ? is_builtin_module(q) : has_attr(obj, q);
}

// Runs the same filter again over the strings, because the caller must know the number of matches
// and their common part before anything is printed.
void print_candidates(const ol_print_t *print, const char *prefix, size_t prefix_len, ol_obj_t obj, bool import) {
    ol_print_str(print, "\n");
    size_t line_len = 0;
    size_t n = qstr_count();
    for (size_t q = 1; q < n; q++) {
        if (!is_candidate(static_cast<qstr>(q), prefix, prefix_len, obj, import)) {
            continue;
        }
        size_t len;
        const char *d = reinterpret_cast<const char *>(qstr_data(static_cast<qstr>(q), &len));
        if (line_len > 0) {
            // The gap runs to the next slot; a gap under 2 takes a whole slot more.
            size_t gap = SLOT - line_len % SLOT;
            // After a 15-character name the gap of 1 becomes 17, so the next name starts at column
            // 32.
            if (gap < 2) {
                gap += SLOT;
            }
            // A name starting at column 48 fits with up to 16 characters; a longer one moves to a
            // new line. A name longer than LINE is printed whole.
            if (line_len + gap + len <= LINE) {
                for (size_t i = 0; i < gap; i++) {
                    ol_print_str(print, " ");
                }
                line_len += gap;
            } else {
                ol_print_str(print, "\n");
                line_len = 0;
            }
        }
        ol_print_strn(print, d, len, 0, ' ', 0);
        line_len += len;
    }
    ol_print_str(print, "\n");
}

}  // namespace

// The text stored in *completion is not cut at the end of the addition, so only the returned count
// bounds it. On a result of 0 it may or may not have been set.
size_t ol_repl_autocomplete(const char *text, size_t len, const ol_print_t *print, const char **completion) {
    // The word before the end: letters, digits, "_" and ".".
    const char *end = text + len;
    const char *word = end;
    while (word > text && (is_name_char(word[-1]) || word[-1] == '.')) {
        word--;
    }
    // After "import " the first component is matched against built-in module names; once a dot is
    // passed, attributes are matched instead.
    bool import = len >= 7 && std::strncmp(text, "import ", 7) == 0;
    ol_obj_t obj = ol_module_get_builtin(OL_QSTR___main__, false);
    // Each component before the last "." names an attribute to descend into.
    const char *prefix = word;
    for (const char *p = word; p < end; p++) {
        if (*p != '.') {
            continue;
        }
        // This only looks the text up and adds no string; a component that was never interned ends
        // the completion.
        qstr q = qstr_find_strn(prefix, p - prefix);
        if (q == OL_QSTRnull) {
            return 0;
        }
        ol_obj_t dest[2];
        ol_load_method_protected(obj, q, dest, true);
        if (dest[0] == OL_OBJ_NULL) {
            return 0;
        }
        obj = dest[0];
        prefix = p + 1;
        import = false;
    }
    size_t prefix_len = end - prefix;

    // The candidates' common part and how many there are.
    const char *match = nullptr;
    size_t match_len = 0;
    size_t matches = 0;
    // The count is taken once, so strings interned while the loop runs are not visited.
    size_t n = qstr_count();
    for (size_t q = 1; q < n; q++) {
        if (!is_candidate(static_cast<qstr>(q), prefix, prefix_len, obj, import)) {
            continue;
        }
        size_t qlen;
        const char *d = reinterpret_cast<const char *>(qstr_data(static_cast<qstr>(q), &qlen));
        if (matches++ == 0) {
            match = d;
            match_len = qlen;
        } else {
            // Both names already share the prefix, so comparing starts after it. For "st" with
            // "start" and "startup", match_len stays 5 and "art" is added.
            size_t common = prefix_len;
            while (common < match_len && common < qlen && match[common] == d[common]) {
                common++;
            }
            match_len = common;
        }
    }
    if (matches == 0) {
        static constexpr char import_word[] = "import ";
        // With no name matching, a beginning of "import " is completed itself: "im" gives "port "
        // and 5.
        if (len >= 1 && len <= 6 && std::strncmp(text, import_word, len) == 0) {
            *completion = import_word + len;
            return 7 - len;
        }
        return 0;
    }
    // A single match that is already typed in full gives 0 here, so it is not listed as a
    // candidate.
    if (matches == 1 || match_len > prefix_len) {
        *completion = match + prefix_len;
        return match_len - prefix_len;
    }
    print_candidates(print, prefix, prefix_len, obj, import);
    return static_cast<size_t>(-1);
}
