#!/usr/bin/env python3
"""Generates the interned-string tables of the firmware.

The first pool holds the static strings in a fixed order (that order is part of
the precompiled-module file format); the second holds every other name that the
sources use as OL_QSTR_<name>, plus the texts listed in qstrdefs.txt, sorted
byte-wise so that lookups can binary-search it. Output is deterministic.
"""
import argparse
import os
import re
import sys

STATIC = [
    "", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__", "__class__",
    "__delitem__", "__enter__", "__exit__", "__getattr__", "__getitem__", "__hash__",
    "__init__", "__int__", "__iter__", "__len__", "__main__", "__module__", "__name__",
    "__new__", "__next__", "__qualname__", "__repr__", "__setitem__", "__str__",
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "EOFError",
    "Ellipsis", "Exception", "GeneratorExit", "ImportError", "IndentationError",
    "IndexError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
    "NameError", "NoneType", "NotImplementedError", "OSError", "OverflowError",
    "RuntimeError", "StopIteration", "SyntaxError", "SystemExit", "TypeError",
    "ValueError", "ZeroDivisionError", "abs", "all", "any", "append", "args", "bool",
    "builtins", "bytearray", "bytecode", "bytes", "callable", "chr", "classmethod",
    "clear", "close", "const", "copy", "count", "dict", "dir", "divmod", "end",
    "endswith", "eval", "exec", "extend", "find", "format", "from_bytes", "get",
    "getattr", "globals", "hasattr", "hash", "id", "index", "insert", "int", "isalpha",
    "isdigit", "isinstance", "islower", "isspace", "issubclass", "isupper", "items",
    "iter", "join", "key", "keys", "len", "list", "little", "locals", "lower", "lstrip",
    "main", "map", "ostrel", "next", "object", "open", "ord", "pop", "popitem", "pow",
    "print", "range", "read", "readinto", "readline", "remove", "replace", "repr",
    "reverse", "rfind", "rindex", "round", "rsplit", "rstrip", "self", "send", "sep",
    "set", "setattr", "setdefault", "sort", "sorted", "split", "start", "startswith",
    "staticmethod", "step", "stop", "str", "strip", "sum", "super", "throw", "to_bytes",
    "tuple", "type", "update", "upper", "utf-8", "value", "values", "write", "zip",
    "<dictcomp>", "<genexpr>", "<lambda>", "<listcomp>", "<setcomp>", "__abs__",
    "__add__", "__and__", "__bool__", "__complex__", "__contains__", "__delete__",
    "__divmod__", "__eq__", "__float__", "__floordiv__", "__ge__", "__get__", "__gt__",
    "__iadd__", "__invert__", "__isub__", "__le__", "__lshift__", "__lt__",
    "__matmul__", "__mod__", "__mul__", "__ne__", "__neg__", "__or__", "__pos__",
    "__pow__", "__radd__", "__rand__", "__rfloordiv__", "__rlshift__", "__rmatmul__",
    "__rmod__", "__rmul__", "__ror__", "__rpow__", "__rrshift__", "__rshift__",
    "__rsub__", "__rtruediv__", "__rxor__", "__set__", "__sub__", "__truediv__",
    "__xor__",
]
# Index 0 is the null qstr, so the static pool's 216 texts are numbers 1..216.
NUMBER_OF_STATIC = 217
assert len(STATIC) == NUMBER_OF_STATIC - 1, len(STATIC)

ESCAPES = {" ": "space", "<": "lt", ">": "gt", "*": "star", "/": "slash",
           "-": "dash", ".": "dot"}


def enum_name(text):
    out = []
    for ch in text:
        if ch.isascii() and (ch.isalnum() or ch == "_"):
            out.append(ch)
        else:
            out.append("_" + ESCAPES.get(ch, "0x%02x" % ord(ch)) + "_")
    return "OL_QSTR_" + "".join(out)


def qstr_hash(data):
    h = 5
    for c in data:
        h = ((h * 33) ^ c) & 0xff
    return h or 1


# The full-width form of the same hash (its low byte is the one-byte hash
# before the zero rule), mixed by one multiplication: the constant index
# places each text by the top bits and keeps the low 16 bits as a tag.
# py/qstr.cpp computes the same.
def qstr_index_hash(data):
    h = 5
    for c in data:
        h = ((h * 33) ^ c) & 0xffffffff
    return (h * 0x9E3779B1) & 0xffffffff


def const_index(texts):
    """Open-addressing table of every constant text but the empty one: each
    entry is tag << 16 | number, 0 marks an empty slot; at most a third of the
    slots are used so that a text not in it is told after a probe or two."""
    bits = 4
    while (1 << bits) < 3 * len(texts):
        bits += 1
    size = 1 << bits
    table = [0] * size
    seen = set()
    for q, data in texts:
        assert data not in seen and q < 0x10000, (q, data)
        seen.add(data)
        m = qstr_index_hash(data)
        slot = m >> (32 - bits)
        while table[slot]:
            slot = (slot + 1) & (size - 1)
        table[slot] = ((m & 0xffff) << 16) | q
    return bits, table


# The filter of texts that may be interned: two bits per text, chosen from its
# length and its first, second and last bytes (py/qstr.cpp computes the same).
FILTER_BITS = 8192


def filter_bits(data):
    n = len(data)
    key = (n & 0xff) | (data[0] << 8) | ((data[1] if n > 1 else 0) << 16) | (data[-1] << 24)
    m1 = (key * 0x9E3779B1) & 0xffffffff
    m2 = (m1 * 0x85EBCA77) & 0xffffffff
    return m1 >> 19, m2 >> 19


def const_filter(texts):
    words = [0] * (FILTER_BITS // 32)
    for _, data in texts:
        for b in filter_bits(data):
            words[b // 32] |= 1 << (b % 32)
    return words


def c_string(data):
    out = []
    for c in data:
        if c in (0x22, 0x5c):
            out.append("\\" + chr(c))
        elif 0x20 <= c < 0x7f:
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def read_extra(path):
    texts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            # Texts are written as Python string literals so that any byte fits.
            texts.append(eval(line, {"__builtins__": {}}))
    return texts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sources", required=True, help="file listing the sources to scan")
    ap.add_argument("--extra", required=True, help="qstrdefs.txt: texts that are not identifiers")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    extra = read_extra(args.extra)
    by_name = {enum_name(t): t for t in STATIC + extra}
    texts = set(extra)
    pattern = re.compile(r"\bOL_QSTR_([A-Za-z0-9_]*)")
    with open(args.sources) as f:
        sources = [l.strip() for l in f if l.strip()]
    # A name written with escapes must have its text listed: otherwise the
    # escapes would silently become part of the text.
    escaped = re.compile(r"_(?:%s|0x[0-9a-f]{2})_" % "|".join(ESCAPES.values()))
    for path in sources:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as src:
            for name in pattern.findall(src.read()):
                full = "OL_QSTR_" + name
                if full not in by_name and escaped.search(name):
                    sys.exit("%s: %s looks escaped; add its text to %s" % (path, full, args.extra))
                texts.add(by_name.get(full, name))
    static_set = set(STATIC)
    sorted_pool = sorted((t for t in texts if t not in static_set), key=lambda t: t.encode())
    for t in STATIC + sorted_pool:
        if len(t.encode()) > 255:
            sys.exit("interned string too long: %r" % t)
    names = {}
    for t in STATIC + sorted_pool:
        n = enum_name(t)
        if n in names:
            sys.exit("two interned strings share the name %s: %r %r" % (n, names[n], t))
        names[n] = t

    os.makedirs(args.out, exist_ok=True)
    total = NUMBER_OF_STATIC + len(sorted_pool)
    hdr = ["// Generated by py/make_qstrdefs.py: do not edit.",
           "#pragma once", "", "enum : unsigned {", "    OL_QSTRnull = 0,"]
    for i, t in enumerate(STATIC + sorted_pool, start=1):
        hdr.append("    %s = %d," % (enum_name(t), i))
        if i == NUMBER_OF_STATIC - 1:
            hdr.append("    OL_QSTRnumber_of_static = %d," % NUMBER_OF_STATIC)
    hdr.append("    OL_QSTRnumber_of = %d," % total)
    hdr.append("};")
    index_texts = [(i, t.encode()) for i, t in enumerate(STATIC + sorted_pool, start=1) if t]
    index_bits, index_table = const_index(index_texts)
    hdr.append("constexpr unsigned OL_QSTRconst_index_bits = %d;" % index_bits)
    write_if_changed(os.path.join(args.out, "qstrdefs.generated.h"), "\n".join(hdr) + "\n")

    def pool(name, entries, prev, total_prev, is_sorted):
        data = [b"" if t is None else t.encode() for t in entries]
        hashes = [0 if t is None else qstr_hash(d) for t, d in zip(entries, data)]
        lines = []
        lines.append("constexpr qstr_hash_t %s_hashes[] = {%s};" % (
            name, ", ".join(map(str, hashes))))
        lines.append("constexpr qstr_len_t %s_lengths[] = {%s};" % (
            name, ", ".join(str(len(d)) for d in data)))
        lines.append("}  // namespace")
        lines.append("")
        lines.append("constinit const qstr_const_pool_t<%d> %s = {" % (len(data), name))
        lines.append("    %s, %d, %d, 10, %d, %s_hashes, %s_lengths, {" % (
            prev, total_prev, 1 if is_sorted else 0, len(data), name, name))
        for d in data:
            lines.append("        %s," % c_string(d))
        lines.append("    }};")
        lines.append("namespace {")
        return lines

    src = ["// Generated by py/make_qstrdefs.py: do not edit.",
           '#include "py/qstr.h"', "", "namespace {"]
    static_entries = [None] + STATIC  # entry 0 is the null qstr
    src += pool("ol_qstr_const_pool_static", static_entries, "nullptr", 0, False)
    src += pool("ol_qstr_const_pool", sorted_pool, "&ol_qstr_const_pool_static",
                NUMBER_OF_STATIC, True)
    src.append("}  // namespace")
    src.append("")
    filter_words = const_filter(index_texts)
    src.append("constinit const uint32_t ol_qstr_const_filter[%d] = {" % len(filter_words))
    for at in range(0, len(filter_words), 8):
        src.append("    %s," % ", ".join("0x%08x" % e for e in filter_words[at:at + 8]))
    src.append("};")
    src.append("constinit const uint32_t ol_qstr_const_index[%d] = {" % len(index_table))
    for at in range(0, len(index_table), 8):
        src.append("    %s," % ", ".join("0x%08x" % e for e in index_table[at:at + 8]))
    src.append("};")
    write_if_changed(os.path.join(args.out, "qstr_pool.generated.cpp"), "\n".join(src) + "\n")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                os.utime(path)
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
