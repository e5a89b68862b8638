// A bounded, seeded fuzz run of the lexer and parser: mutated sources must
// only ever parse or raise a Python exception, never crash or hang.
#include <string>

#include "py/objexcept.h"
#include "py/parse.h"
#include "tests/unit/test_support.h"

namespace {

class ParseFuzzTest : public InterpreterTest {};

const char *const seeds[] = {
    "def f(a, b=1, *c, d, **e) -> int:\n    '''doc'''\n    return a if b else (c, d)\n",
    "class A(B, metaclass=M):\n    x: int = 3\n    @dec(1)\n    def g(self): yield from self\n",
    "for i in range(10):\n    try:\n        x = [j for j in i if j]\n    except E as e:\n        pass\n"
    "    finally:\n        del x\n",
    "_C = const(1 << 3)\nwith a as b, c:\n    while not _C or 2 ** 3 // 1:\n        break\n",
    "x = f'{a!r:>{w}} {b=}' 'plain' b'\\x00\\777'\nlambda *a, **k: {1: 2, **k}\n",
    "import a.b as c\nfrom . import (d, e,)\nglobal g\nassert x, 'm'\nraise E from None\n",
    "async def h():\n    await z\n    async with q: pass\n\tx[1:2, ::3] = {*s}\n",
};

// Characters that matter to the lexer and the parser.
const char alphabet[] = "()[]{}:;,.=+-*/%&|^~<>!@'\"\\#\n\t rbfuj0x1e9_aAz\r";

TEST_F(ParseFuzzTest, MutatedSourcesOnlyRaise) {
    uint32_t state = 12345;
    auto rnd = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    int parsed = 0;
    int raised = 0;
    for (int iter = 0; iter < 3000; iter++) {
        std::string src = seeds[rnd(OL_ARRAY_SIZE(seeds))];
        int edits = 1 + rnd(6);
        for (int e = 0; e < edits && !src.empty(); e++) {
            size_t at = rnd(src.size());
            switch (rnd(4)) {
                case 0: src.erase(at, 1 + rnd(4)); break;
                case 1: src.insert(at, 1, alphabet[rnd(sizeof(alphabet) - 1)]); break;
                case 2: src[at] = alphabet[rnd(sizeof(alphabet) - 1)]; break;
                default: src.insert(at, src.substr(rnd(src.size()), rnd(12))); break;
            }
        }
        ol_obj_t exc = raised_by([&] {
            ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, src.data(), src.size(), 0);
            ol_parse_tree_t tree = ol_parse(lex, static_cast<ol_parse_input_kind_t>(iter % 3));
            ol_parse_tree_clear(&tree);
        });
        if (exc == OL_OBJ_NULL) {
            parsed++;
        } else {
            ASSERT_TRUE(ol_obj_is_exception_instance(exc)) << src;
            raised++;
        }
    }
    // Both outcomes occur, so the mutations neither always break nor never break.
    EXPECT_GT(parsed, 0);
    EXPECT_GT(raised, 0);
}

}  // namespace
