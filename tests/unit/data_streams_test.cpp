// The stream halves of json and msgpack, through an in-memory stream of the
// test's own: msgpack's bytes for each type code in both directions, its
// hooks and errors, json.load reading one byte past a value and json.dump's
// separators, and bounded fuzzing of both parsers with mutated inputs (run
// under the sanitizer build too): errors, never crashes, and deep nesting
// ends in an exception.
#include <random>
#include <string>

#include "py/objstr.h"
#include "py/stream.h"
#include "tests/unit/python_eval.h"

namespace {

// One stream for the whole test: bytes written go to out; reads take from
// in, at most chunk bytes per call; fail_errno makes every call fail.
struct memory_stream_state_t {
    // Written and readable bytes are kept apart, so a round trip has to copy out into in and
    // rewind pos.
    std::string out, in;
    // Must stay within in.size(), since mem_read subtracts it without a check; code that assigns a
    // new in also sets this to 0.
    size_t pos = 0;
    size_t chunk = 1 << 30;
    int fail_errno = 0;
} mem;

// The stream object is ignored, as all state is in mem. Once in is used up the result is 0 bytes
// with no error, which callers take as end of data.
ol_uint_t mem_read(ol_obj_t, void *buf, ol_uint_t size, int *errcode) {
    if (mem.fail_errno != 0) {
        *errcode = mem.fail_errno;
        return OL_STREAM_ERROR;
    }
    // The explicit size_t lets std::min compare values whose integer types may differ. With 8
    // bytes wanted, 5 left and a chunk of 3, it gives 3.
    size_t n = std::min<size_t>({size, mem.in.size() - mem.pos, mem.chunk});
    std::memcpy(buf, mem.in.data() + mem.pos, n);
    mem.pos += n;
    return static_cast<ol_uint_t>(n);
}

// Accepts the whole buffer in one call; chunk limits reads but not writes.
ol_uint_t mem_write(ol_obj_t, const void *buf, ol_uint_t size, int *errcode) {
    if (mem.fail_errno != 0) {
        *errcode = mem.fail_errno;
        return OL_STREAM_ERROR;
    }
    mem.out.append(static_cast<const char *>(buf), size);
    return size;
}

// Read and write are the two handlers supplied.
constexpr ol_stream_p_t mem_stream_p = {0, mem_read, mem_write, nullptr, false, false, false, false};
// The type fills in the protocol slot and no method table, so the modules under test have to reach
// the stream through the protocol and not by looking up methods.
OL_DEFINE_CONST_OBJ_TYPE(mem_stream_type, OL_QSTR_object, OL_TYPE_FLAG_NONE, protocol, &mem_stream_p);
// Carries nothing but its type, so it can be constant, and a second such object would share the
// same data.
constexpr ol_obj_base_t mem_stream_obj = {&mem_stream_type};

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps bytes above 0x7f positive; a negative value would index
    // outside digits. For 0xe1 the two lookups are 14 and 1, giving "e1".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string &h) {
    std::string out;
    // Takes two digits at a time, and the i + 1 test keeps substr from being asked for half a
    // pair. An empty string gives no bytes.
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    }
    return out;
}

class DataStreamTest : public PythonEvalTest {
   protected:
    // The base set-up comes first because run and set_global need a working interpreter.
    void SetUp() override {
        PythonEvalTest::SetUp();
        // mem outlives a single test, so a fail_errno, chunk or leftover data from the previous
        // one has to be cleared here.
        mem = memory_stream_state_t{};
        run("import json, msgpack");
        set_global("s", ol_obj_from_ptr(&mem_stream_obj));
    }

    // The bytes msgpack.pack writes for the expression, in hex.
    std::string packed(const std::string &expr, const std::string &kw = "") {
        // Clearing first means the returned hex holds this call's bytes alone.
        mem.out.clear();
        // kw is pasted in after the stream argument, so it must begin with its own comma.
        std::string r = eval("msgpack.pack(" + expr + ", s" + kw + ")");
        // pack returns None on success; any other text is the printed exception, which is passed
        // on in place of the bytes.
        return r == "None" ? hex(mem.out) : r;
    }

    // Rewinds the input but leaves chunk and fail_errno as the test set them. Bytes after the
    // first value stay in the stream, and some tests go on to read them with a direct eval.
    std::string unpacked(const std::string &hex_bytes, const std::string &kw = "") {
        mem.in = unhex(hex_bytes);
        mem.pos = 0;
        return eval("msgpack.unpack(s" + kw + ")");
    }
};

TEST_F(DataStreamTest, PackWritesEachTypeCode) {
    struct case_t {
        const char *expr, *bytes;
    };
    // The smallest signed form is chosen, and no unsigned code is written: 128 does not fit a
    // signed byte and becomes d1 0080. The one-byte negative form begins at -31 here, so -32 takes
    // d0 e0. Floats are written in single precision, 1.5 as 3fc00000.
    const case_t cases[] = {
        {"0", "00"}, {"127", "7f"}, {"-31", "e1"}, {"-32", "d0e0"}, {"-128", "d080"}, {"128", "d10080"},
        {"200", "d100c8"}, {"-129", "d1ff7f"}, {"32768", "d200008000"}, {"-32769", "d2ffff7fff"},
        {"2**30-1", "d23fffffff"}, {"''", "a0"}, {"'abc'", "a3616263"}, {"'x'*31", "bf" "78787878787878787878787878787878787878787878787878787878787878"},
        {"None", "c0"}, {"False", "c2"}, {"True", "c3"}, {"1.5", "ca3fc00000"}, {"-0.0", "ca80000000"},
        {"[1, None]", "9201c0"}, {"(1, 'a')", "9201a161"}, {"[]", "90"}, {"{}", "80"}, {"{'a': [True]}", "81a16191c3"},
        {"b'xy'", "c4027879"}, {"b''", "c400"},
        {"msgpack.ExtType(5, b'abc')", "c7030561626" "3"}, {"msgpack.ExtType(5, b'abcd')", "d60561626364"},
        {"msgpack.ExtType(1, b'a')", "d40161"}, {"msgpack.ExtType(2, b'ab')", "d5026162"},
        {"msgpack.ExtType(3, b'01234567')", "d7033031323334353637"},
        {"msgpack.ExtType(4, b'0123456789abcdef')", "d80430313233343536373839616263646566"},
        {"msgpack.ExtType(0, b'')", "c70000"},
    };
    for (const case_t &c : cases) {
        // Streaming the expression names the failing row, since the line number is the same for
        // the whole table.
        EXPECT_EQ(packed(c.expr), c.bytes) << c.expr;
    }
    // Headers whose length field grows with the payload.
    EXPECT_EQ(packed("'x'*32").substr(0, 4), "d920");
    // 300 is 0x012c, too big for a one-byte length, so the header widens to two bytes.
    EXPECT_EQ(packed("'x'*300").substr(0, 6), "da012c");
    EXPECT_EQ(packed("b'x'*300").substr(0, 6), "c5012c");
    // 70000 is 0x00011170 and needs the four-byte length field.
    EXPECT_EQ(packed("b'x'*70000").substr(0, 10), "c600011170");
    // A one-byte array or map header has four bits for the count, at most 15, so 16 entries switch
    // to the two-byte count.
    EXPECT_EQ(packed("[0]*16").substr(0, 6), "dc0010");
    EXPECT_EQ(packed("dict((i, i) for i in range(16))").substr(0, 6), "de0010");
    // The fixed extension codes cover payloads of 1, 2, 4, 8 and 16 bytes; three bytes need the
    // general form with a length, then the type code 9.
    EXPECT_EQ(packed("msgpack.ExtType(9, b'x'*3)").substr(0, 6), "c70309");
}

TEST_F(DataStreamTest, PackHooksAndRefusals) {
    EXPECT_EQ(packed("object()"), "ValueError: no default packer");
    // Integers as large as this one are refused just like unknown objects, in contrast to 2**30-1,
    // which packs.
    EXPECT_EQ(packed("2**40"), "ValueError: no default packer");
    // The hook's result is packed without the hook: repr's text, then a
    // second unpackable value is refused.
    EXPECT_EQ(packed("1j", ", default=repr"), "a2316a");
    // The hook returns a list that again contains the complex number, so a packer that kept
    // calling it would never finish.
    run("def twice(o):\n    return [o, o]\n");
    EXPECT_EQ(packed("1j", ", default=twice"), "ValueError: no default packer");
    // A closure can be called but is a different object type from a plain function, and the check
    // looks at the type.
    run("def outer(v):\n    def inner(o):\n        return v\n    return inner\nclosure = outer(0)\n");
    // The value 1 needs no hook, so the argument is validated before any packing starts.
    EXPECT_EQ(packed("1", ", default=closure"), "ValueError: default is not a function");
    EXPECT_EQ(packed("1", ", default=5"), "ValueError: default is not a function");
    EXPECT_EQ(eval("msgpack.pack(1, 5)"), "OSError: stream operation not supported");
    // A list that contains itself has no end when packed recursively; the stack check has to turn
    // that into an exception.
    run("l = [1]\nl.append(l)\n");
    EXPECT_EQ(packed("l"), "RuntimeError: maximum recursion depth exceeded");
    // Set last, because from here on each write fails. The number must come through unchanged in
    // the OSError.
    mem.fail_errno = 28;
    EXPECT_EQ(packed("1"), "OSError: [Errno 28] No space left on device");
}

TEST_F(DataStreamTest, UnpackReadsEachTypeCode) {
    struct case_t {
        const char *bytes, *repr;
    };
    // Reading accepts more than packing writes: unsigned codes, doubles, 64-bit integers and
    // lengths wider than needed, such as c5 0002 for two bytes. -32 is also read from its one-byte
    // form e0.
    const case_t cases[] = {
        {"00", "0"}, {"7f", "127"}, {"e0", "-32"}, {"ff", "-1"}, {"80", "{}"}, {"81a16101", "{'a': 1}"},
        {"90", "[]"}, {"9201c0", "[1, None]"}, {"a0", "''"}, {"a3616263", "'abc'"}, {"c0", "None"},
        {"c2", "False"}, {"c3", "True"}, {"c4026162", "b'ab'"}, {"c500026162", "b'ab'"},
        {"c6000000026162", "b'ab'"}, {"ca3fc00000", "1.5"}, {"cb3ff8000000000000", "1.5"}, {"ccff", "255"},
        {"cd0102", "258"}, {"ceffffffff", "4294967295"}, {"cfffffffffffffffff", "18446744073709551615"},
        {"d080", "-128"}, {"d18000", "-32768"}, {"d280000000", "-2147483648"},
        {"d38000000000000000", "-9223372036854775808"}, {"d903616263", "'abc'"}, {"da0003616263", "'abc'"},
        {"db00000003616263", "'abc'"}, {"dc00020102", "[1, 2]"}, {"dd0000000103", "[3]"},
        {"de0001a16101", "{'a': 1}"}, {"df00000001c0c3", "{None: True}"}, {"92c3a2c3a9", "[True, '\xc3\xa9']"},
    };
    for (const case_t &c : cases) {
        EXPECT_EQ(unpacked(c.bytes), c.repr) << c.bytes;
    }
    EXPECT_EQ(unpacked("9201c0", ", use_list=False"), "(1, None)");
    // The option applies at each depth: 92 91 90 c0 is a two-item array holding a one-item array
    // with an empty one inside, then None.
    EXPECT_EQ(unpacked("929190c0", ", use_list=False"), "(((),), None)");
    EXPECT_EQ(unpacked("d40561"), "<ExtType>");
    // The previous call consumed the whole input, so this read meets the end where a type code
    // should be.
    EXPECT_EQ(eval("(msgpack.unpack(s), 0)") , "EOFError: ");
    // Extensions keep a negative code from the stream; the hook sees (code, data).
    mem.in = unhex("c702fe6162d60501020304");
    // The input is assigned directly and not through unpacked, so the rewind has to be done by
    // hand. Two extensions are queued, and the second is left for the hook check below.
    mem.pos = 0;
    // The code byte fe is read as signed, giving -2, although the ExtType constructor refuses
    // negative codes.
    EXPECT_EQ(eval("(lambda e: (e.code, e.data))(msgpack.unpack(s))"), "(-2, b'ab')");
    run("def hook(code, data):\n    return ('hooked', code, data)\n");
    EXPECT_EQ(eval("msgpack.unpack(s, ext_hook=hook)"), "('hooked', 5, b'\\x01\\x02\\x03\\x04')");
    // Built-in functions pass the hook check as well. Nothing calls them here, because c0 is not
    // an extension.
    EXPECT_EQ(unpacked("c0", ", ext_hook=print"), "None");
    EXPECT_EQ(unpacked("c0", ", ext_hook=len"), "None");
    // Refused although the data holds no extension, so a bad hook is reported whatever the input
    // is.
    EXPECT_EQ(unpacked("c0", ", ext_hook=(1,)"), "ValueError: ext_hook is not a function");
}

TEST_F(DataStreamTest, UnpackErrors) {
    EXPECT_EQ(unpacked("c1"), "ValueError: Invalid format");
    // Where the data ends decides the error: with a value's type code missing it is EOFError,
    // while an end inside a value's length or payload is a short read. So 92 01 fails with the
    // first and d2 0001 with the second.
    EXPECT_EQ(unpacked(""), "EOFError: ");
    EXPECT_EQ(unpacked("9201"), "EOFError: ");
    EXPECT_EQ(unpacked("d20001"), "ValueError: short read");
    // The length is satisfied but ff cannot occur in UTF-8, so the text is validated after it is
    // read.
    EXPECT_EQ(unpacked("a3ff6263"), "UnicodeError: ");
    // The key of this map is an empty list, which the format permits but a dict cannot hold.
    EXPECT_EQ(unpacked("8190c0"), "TypeError: unsupported type for __hash__: 'list'");
    // A length the data does not back fails at the end of the data.
    EXPECT_EQ(unpacked("c6ffffffff6162"), "ValueError: short read");
    EXPECT_EQ(unpacked("ddffffffff01"), "EOFError: ");
    // Five payload bytes are promised and three exist. A single read returns at most three, so a
    // partial result must not be mistaken for the complete payload.
    mem.chunk = 3;
    EXPECT_EQ(unpacked("c405616263"), "ValueError: short read");
    // unpacked does not restore this, so the later checks would otherwise still read in threes.
    mem.chunk = 1 << 30;
    mem.fail_errno = 5;
    EXPECT_EQ(unpacked("c0"), "OSError: [Errno 5] Input/output error");
    mem.fail_errno = 0;
    // A small stack limit makes the recursion check trip early. Each byte 99 opens a nine-item
    // array whose first item is the next byte, so the depth grows with every byte read.
    ol_stack_set_limit(128 * 1024);
    EXPECT_EQ(unpacked(std::string(200000, '9') + "1"), "RuntimeError: maximum recursion depth exceeded");
}

TEST_F(DataStreamTest, ExtTypeChecksItsCode) {
    EXPECT_EQ(eval("msgpack.ExtType(128, b'')"), "ValueError: code must be 0-127");
    EXPECT_EQ(eval("msgpack.ExtType(-1, b'')"), "ValueError: code must be 0-127");
    run("e = msgpack.ExtType(code=7, data=b'x')\n");
    EXPECT_EQ(eval("(e.code, e.data)"), "(7, b'x')");
    // Data may be replaced by an object of another type, while code is held to 0 to 127; 127 is
    // the highest value accepted.
    run("e.data = 'anything'\ne.code = 127\n");
    EXPECT_EQ(eval("(e.code, e.data)"), "(127, 'anything')");
    // eval takes an expression, so the assignment is wrapped in a function that can be called from
    // one.
    run("def set_code(v):\n    e.code = v\n");
    // The same range is enforced on assignment as in the constructor, but with AttributeError
    // instead of ValueError.
    EXPECT_EQ(eval("set_code(128)"), "AttributeError: code outside range 0~127");
    EXPECT_EQ(eval("set_code(-1)"), "AttributeError: code outside range 0~127");
    // The refused assignments must leave the earlier value in place.
    EXPECT_EQ(eval("e.code"), "127");
}

TEST_F(DataStreamTest, RoundTripsThroughOneStream) {
    // Both values go to the stream back to back with nothing between them, so the reader has to
    // find the boundary from the encoding itself.
    run("doc = {'n': [1, -1, 300, -300, 70000, 1.5, None, True, False], 's': 'x' * 40, 'b': b'\\x00' * 300,\n"
        "       'nested': [[[{'k': ()}]]], 'e': msgpack.ExtType(3, b'abcdefgh')}\n"
        "msgpack.pack(doc, s)\nmsgpack.pack('second', s)\n");
    mem.in = mem.out;
    mem.pos = 0;
    run("back = msgpack.unpack(s)\n");
    // The other two keys are checked separately: the empty tuple under 'nested' comes back as a
    // list, and the extension is compared through its fields.
    EXPECT_EQ(eval("[back[k] == doc[k] for k in ('n', 's', 'b')]"), "[True, True, True]");
    EXPECT_EQ(eval("back['nested']"), "[[[{'k': []}]]]");
    EXPECT_EQ(eval("(back['e'].code, back['e'].data)"), "(3, b'abcdefgh')");
    // Succeeds only if the first unpack consumed exactly its own bytes and read nothing ahead.
    EXPECT_EQ(eval("msgpack.unpack(s)"), "'second'");
}

TEST_F(DataStreamTest, JsonLoadStopsOneByteAfterTheValue) {
    mem.in = "{\"a\": [1, 2]}\n{\"b\": 2}";
    EXPECT_EQ(eval("json.load(s)"), "{'a': [1, 2]}");
    // The newline after the closing brace was the extra byte, so the second document is intact.
    // Without a separator its opening brace would have been lost.
    EXPECT_EQ(mem.in.substr(mem.pos), "{\"b\": 2}");
    // This value ends with the input, so a missing look-ahead byte must not count as an error.
    EXPECT_EQ(eval("json.load(s)"), "{'b': 2}");
    // A top-level scalar is returned at once, with its one byte of look-ahead.
    mem.in = "12 34";
    mem.pos = 0;
    EXPECT_EQ(eval("json.load(s)"), "12");
    // The end of a number shows only at the next character, so the space has been consumed and 34
    // remains.
    EXPECT_EQ(mem.in.substr(mem.pos), "34");
    mem.in = "[1, 2";
    mem.pos = 0;
    // Input that stops inside an array is a syntax error here, where msgpack reports EOFError.
    EXPECT_EQ(eval("json.load(s)"), "ValueError: syntax error in JSON");
    mem.fail_errno = 11;
    EXPECT_EQ(eval("json.load(s)"), "OSError: [Errno 11] EAGAIN");
    // fail_errno is still set, yet the error concerns the argument, so the object is checked
    // before any read.
    EXPECT_EQ(eval("json.load(5)"), "AttributeError: 'int' object has no attribute 'readinto'");
}

TEST_F(DataStreamTest, JsonDumpWritesWithItsSeparators) {
    // Without the separators argument a space follows both comma and colon. Tuples are written as
    // arrays.
    EXPECT_EQ(eval("json.dump({'a': [1, (2, None)]}, s)"), "None");
    EXPECT_EQ(mem.out, "{\"a\": [1, [2, null]]}");
    mem.out.clear();
    // The integer key is written as a quoted string, since JSON object keys must be strings.
    EXPECT_EQ(eval("json.dump([1, {2: 3}], s, separators=(',', ':'))"), "None");
    EXPECT_EQ(mem.out, "[1,{\"2\":3}]");
    mem.out.clear();
    // What was printed before the refused value stays written.
    EXPECT_EQ(eval("json.dump([1, {3}], s)"), "TypeError: can't convert set to json");
    // Output goes to the stream while the value is being walked, so a caller that needs all or
    // nothing has to build the text first.
    EXPECT_EQ(mem.out, "[1, ");
    mem.fail_errno = 28;
    EXPECT_EQ(eval("json.dump(1, s)"), "OSError: [Errno 28] No space left on device");
}

// Mutated copies of valid inputs: every result must be a value or an
// exception. A fixed seed keeps failures reproducible.
TEST_F(DataStreamTest, FuzzedInputsEndInValuesOrErrors) {
    std::mt19937 rng(20);
    const std::string json_seeds[] = {
        "{\"a\": [1, 2.5, \"x\\u00e9\\n\"], \"b\": {\"c\": null, \"d\": [true, false]}}",
        "[[[[[[1]]]]], -0.5e3, \"\\\\\", {}]",
    };
    run("doc = {'a': [1, -300, 70000, 1.5, None, True], 's': 'text' * 10, 'b': b'xy' * 20,\n"
        "       'e': msgpack.ExtType(1, b'abcd'), 'n': [[[{}]]], 9: 2**30 - 1}\nmsgpack.pack(doc, s)\n");
    // SetUp emptied mem, so out holds just this document. The copy is the unchanged starting point
    // for each round.
    const std::string msgpack_seed = mem.out;
    // Takes its text by value, so the seeds survive; one to four edits are applied in turn.
    auto mutate = [&](std::string t) {
        int edits = 1 + static_cast<int>(rng() % 4);
        // Cutting at position 0 can empty the text, and rng() % t.size() would then divide by
        // zero.
        for (int i = 0; i < edits && !t.empty(); i++) {
            size_t at = rng() % t.size();
            switch (rng() % 4) {
                case 0: t[at] = static_cast<char>(rng()); break;
                // May ask for more bytes than remain; std::string::erase stops at the end.
                case 1: t.erase(at, 1 + rng() % 3); break;
                case 2: t.insert(at, 1, static_cast<char>(rng())); break;
                default: t = t.substr(0, at); break;
            }
        }
        return t;
    };
    // Collecting before every allocation makes each round thousands of times
    // slower; that build gets a short run of the same cases.
    const int rounds = VELMORA_GC_STRESS ? 150 : 12000;
    for (int round = 0; round < rounds; round++) {
        // Even rounds use the first seed and odd rounds the second.
        std::string text = mutate(json_seeds[round % 2]);
        // Passed as bytes with an explicit length, because an edit can produce zero bytes or text
        // that is not valid UTF-8.
        ol_obj_t text_obj = ol_obj_new_bytes(reinterpret_cast<const byte *>(text.data()), text.size());
        set_global("t", text_obj);
        std::string r = eval("json.loads(t)");
        // Even an empty string prints as two quotes, so a value or an exception always gives some
        // text. The real test is that eval returns at all.
        EXPECT_FALSE(r.empty());
        mem.in = mutate(msgpack_seed);
        mem.pos = 0;
        r = eval("msgpack.unpack(s)");
        EXPECT_FALSE(r.empty());
        // A full collection every hundred rounds also makes the collector walk what the parsers
        // have left on the heap.
        if (round % 100 == 0) {
            gc_collect();
        }
    }
    // Deep nesting in both formats, against a small machine stack so that the
    // limit comes after a few hundred levels.
    ol_stack_set_limit(128 * 1024);
    // Byte 91 is an array of one item, so each byte adds one level, far beyond what the limit
    // permits.
    mem.in = std::string(100000, '\x91');
    mem.pos = 0;
    EXPECT_EQ(eval("msgpack.unpack(s)"), "RuntimeError: maximum recursion depth exceeded");
    // The brackets are never closed, so the text is invalid however deep the parser gets.
    set_global("t", ol_obj_new_str_from_cstr(std::string(VELMORA_GC_STRESS ? 1000 : 20000, '[').c_str()));
    std::string deep = eval("json.loads(t)");
    // Two outcomes are accepted: reaching the end of the text and finding it incomplete, or
    // running out of memory for the open levels. rfind with position 0 tests for a prefix, which
    // leaves the rest of the memory message open.
    EXPECT_TRUE(deep == "ValueError: syntax error in JSON" || deep.rfind("MemoryError", 0) == 0) << deep;
}

}  // namespace
