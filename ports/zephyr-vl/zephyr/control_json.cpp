// The control channel's request reader. Input comes from outside the board,
// so every malformed line is refused with a reason and nothing else happens.
#include "control_json.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A cursor over one request line: the methods consume text from i onwards and return false with
// error set, except word(), which reports a plain mismatch and leaves i alone. control_parse reads
// the braces, keys and commas with it and leaves the values to value(). The line is held by
// reference, so it must outlive the reader.
struct reader_t {
    const std::string &s;
    size_t i = 0;
    std::string error;

    void skip() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
            i++;
        }
    }
    bool expect(char c) {
        skip();
        if (i < s.size() && s[i] == c) {
            i++;
            return true;
        }
        error = std::string("expected '") + c + "'";
        return false;
    }
    bool string(std::string *out) {
        if (!expect('"')) {
            return false;
        }
        out->clear();
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c == '\\') {
                // A backslash as the last character leaves the loop with i at the end, which the
                // check below reports as an unterminated string.
                if (i >= s.size()) {
                    break;
                }
                char e = s[i++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case '"': case '\\': case '/': c = e; break;
                    default: error = "unsupported escape"; return false;
                }
            }
            out->push_back(c);
        }
        if (i >= s.size()) {
            error = "unterminated string";
            return false;
        }
        i++;
        return true;
    }
    bool number(double *out) {
        skip();
        const char *start = s.c_str() + i;
        char *end;
        *out = std::strtod(start, &end);
        // strtod moves end only when it converted something. It also turns 1e999 into infinity, so
        // callers that need a finite value must check for it.
        if (end == start) {
            error = "expected a value";
            return false;
        }
        i += static_cast<size_t>(end - start);
        return true;
    }
    bool word(const char *w) {
        size_t n = std::char_traits<char>::length(w);
        // compare() clamps to what is left of the line, so a short tail such as "tru" does not
        // match. It throws if i is past the end, which value() rules out first.
        if (s.compare(i, n, w) == 0) {
            i += n;
            return true;
        }
        return false;
    }
    bool value(control_value_t *v) {
        skip();
        if (i >= s.size()) {
            error = "expected a value";
            return false;
        }
        if (s[i] == '"') {
            v->kind = control_value_t::STRING;
            return string(&v->text);
        }
        if (word("true") || word("false")) {
            v->kind = control_value_t::BOOL;
            // Both words end in 'e' and i is now just past it; the letter before is 'u' in true
            // and 's' in false.
            v->flag = s[i - 1] == 'e' && s[i - 2] == 'u';
            return true;
        }
        if (word("null")) {
            v->kind = control_value_t::NUL;
            return true;
        }
        if (s[i] == '[') {
            i++;
            v->kind = control_value_t::ARRAY;
            skip();
            // The empty array needs its own exit, since the loop starts by demanding a number. For
            // the same reason "[1,]" is refused.
            if (i < s.size() && s[i] == ']') {
                i++;
                return true;
            }
            for (;;) {
                double d;
                if (!number(&d)) {
                    return false;
                }
                if (v->items.size() >= 65536) {
                    error = "array too long";
                    return false;
                }
                v->items.push_back(d);
                skip();
                if (i < s.size() && s[i] == ',') {
                    i++;
                    continue;
                }
                return expect(']');
            }
        }
        v->kind = control_value_t::NUMBER;
        return number(&v->number);
    }
};

}  // namespace

bool control_parse(const std::string &line, control_request_t *out, std::string *error) {
    reader_t r{line, 0, {}};
    // Fields read before an error stay in out, so it is meaningful only when the result is true. A
    // repeated key keeps its last value.
    out->clear();
    if (!r.expect('{')) {
        *error = "a request is one JSON object";
        return false;
    }
    r.skip();
    if (r.i < line.size() && line[r.i] == '}') {
        r.i++;
    } else {
        for (;;) {
            std::string key;
            control_value_t v;
            if (!r.string(&key) || !r.expect(':') || !r.value(&v)) {
                *error = r.error;
                return false;
            }
            (*out)[key] = v;
            r.skip();
            if (r.i < line.size() && line[r.i] == ',') {
                r.i++;
                continue;
            }
            if (!r.expect('}')) {
                *error = r.error;
                return false;
            }
            break;
        }
    }
    r.skip();
    // Without this check, "{} x" would pass as an empty request.
    if (r.i != line.size()) {
        *error = "text after the object";
        return false;
    }
    return true;
}

std::string control_quote(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
