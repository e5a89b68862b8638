#!/usr/bin/env python3
"""Compresses every user-visible message of the firmware at build time.

Collects the texts written as OL_ERROR_TEXT("...") in the sources, splits each
into dictionary words, references to interned strings (by their number, which
must be below 2048) and single characters, builds a canonical Huffman code over
the symbol frequencies and writes:
- a header with the sorted plain texts and their offsets, used only at compile
  time to turn OL_ERROR_TEXT("...") into a pointer into the compressed pool;
- a source with the pool (per message: its expanded length in bytes, then the
  bit stream, most significant bit first) and the decoding tables.
Runs after the interned strings are numbered; output is deterministic.
"""
import argparse
import heapq
import os
import re
import sys

MAX_CODE_BITS = 12
QSTR_REF_SYMBOL = 1
QSTR_REF_BITS = 11
FIRST_WORD_SYMBOL = 128
MIN_WORD, MAX_WORD = 2, 11

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
MESSAGE = re.compile(r"\bOL_ERROR_TEXT\(\s*((?:%s\s*)+)\)" % LITERAL)
PIECE = re.compile(LITERAL)
SIMPLE_ESCAPES = {"n": 10, "r": 13, "t": 9, "\\": 92, '"': 34, "'": 39, "?": 63,
                  "a": 7, "b": 8, "f": 12, "v": 11, "e": 27}


def unescape(body, where):
    """The bytes of a C string literal's body (UTF-8 source text)."""
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        e = chr(raw[i + 1])
        if e in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[e])
            i += 2
        elif e == "x":
            m = re.match(rb"[0-9a-fA-F]{1,2}", raw[i + 2:])
            out.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(rb"[0-7]{1,3}", raw[i + 1:])
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
        else:
            sys.exit("%s: unknown escape \\%s in a message" % (where, e))
    return bytes(out)


def collect_messages(paths):
    found = set()
    for path in paths:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in MESSAGE.finditer(text):
            data = b"".join(unescape(p[1:-1], path) for p in PIECE.findall(m.group(1)))
            if len(data) > 255:
                sys.exit("%s: message longer than 255 bytes: %r" % (path, data))
            if 0 in data:
                sys.exit("%s: message holds a NUL byte: %r" % (path, data))
            found.add(data)
    return sorted(found)


def read_qstrs(pool_source):
    """The interned strings in number order, read from the generated pool."""
    texts = []
    entry = re.compile(r'^        ("(?:[^"\\]|\\.)*"),$')
    with open(pool_source, encoding="utf-8") as f:
        for line in f:
            m = entry.match(line.rstrip("\n"))
            if m:
                texts.append(unescape(m.group(1)[1:-1], pool_source).decode("utf-8", "replace"))
    return texts


def is_word_char(c):
    return c.isascii() and (c.isalnum() or c == "_")


def identifier_runs(data):
    """(start, text) of each maximal run of name characters."""
    runs = []
    i = 0
    while i < len(data):
        if is_word_char(data[i]):
            j = i
            while j < len(data) and is_word_char(data[j]):
                j += 1
            runs.append((i, data[i:j]))
            i = j
        else:
            i += 1
    return runs


def choose_words(texts, chars_used):
    """The dictionary: the letter runs that save the most bits, by estimate."""
    counts = {}
    for data in texts:
        for _, run in identifier_runs(data):
            if MIN_WORD <= len(run) <= MAX_WORD and run.isalpha():
                counts[run] = counts.get(run, 0) + 1
    # A character costs about 5 bits, a word symbol about 8, and the word's
    # bytes are stored once in the dictionary.
    scored = []
    for w, k in counts.items():
        saving = k * (5 * len(w) - 8) - 8 * len(w)
        if k > 1 and saving > 0:
            scored.append((-saving, w))
    scored.sort()
    # Word symbols must not collide with a character of the messages.
    slots = [s for s in range(FIRST_WORD_SYMBOL, 256) if s not in chars_used]
    limit = 0
    while limit < len(slots) and slots[limit] == FIRST_WORD_SYMBOL + limit:
        limit += 1
    words = [w for _, w in scored[:limit]]
    return sorted(words, key=lambda w: (len(w), w))


def tokenize(data, words, qstr_refs):
    """The symbol list of one message: ints (characters, words) and
    (QSTR_REF_SYMBOL, index) pairs."""
    word_index = {w: i for i, w in enumerate(words)}
    starts = {s: run for s, run in identifier_runs(data)}
    out = []
    i = 0
    while i < len(data):
        run = starts.get(i)
        if run is not None and run in qstr_refs:
            out.append((QSTR_REF_SYMBOL, qstr_refs[run]))
            i += len(run)
            continue
        best = None
        for n in range(min(MAX_WORD, len(data) - i), MIN_WORD - 1, -1):
            if data[i:i + n] in word_index:
                best = data[i:i + n]
                break
        if best is not None:
            out.append(FIRST_WORD_SYMBOL + word_index[best])
            i += len(best)
            continue
        out.append(ord(data[i]))
        i += 1
    return out


def symbol_of(token):
    return token[0] if isinstance(token, tuple) else token


def code_lengths(freqs):
    """Huffman code lengths of at most MAX_CODE_BITS and at least 2 bits."""
    scaled = dict(freqs)
    while True:
        heap = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(scaled.items()))]
        heapq.heapify(heap)
        depth = {s: 0 for s in scaled}
        order = len(heap)
        while len(heap) > 1:
            f1, _, a = heapq.heappop(heap)
            f2, _, b = heapq.heappop(heap)
            for s in a + b:
                depth[s] += 1
            heapq.heappush(heap, (f1 + f2, order, a + b))
            order += 1
        if max(depth.values()) <= MAX_CODE_BITS:
            # The decoder has no 1-bit codes; a longer code keeps the code
            # decodable (it just leaves part of the code space unused).
            return {s: max(d, 2) for s, d in depth.items()}
        scaled = {s: max(1, f // 2) for s, f in scaled.items()}


def canonical_codes(lengths):
    ordered = sorted(lengths, key=lambda s: (lengths[s], s))
    codes = {}
    code = 0
    prev_len = 0
    for s in ordered:
        code <<= lengths[s] - prev_len
        prev_len = lengths[s]
        codes[s] = code
        code += 1
    return ordered, codes


def encode(tokens, lengths, codes, expanded_len):
    bits = []
    for t in tokens:
        s = symbol_of(t)
        bits.append(format(codes[s], "0%db" % lengths[s]))
        if isinstance(t, tuple):
            bits.append(format(t[1], "0%db" % QSTR_REF_BITS))
    stream = "".join(bits)
    stream += "0" * (-len(stream) % 8)
    return bytes([expanded_len]) + bytes(int(stream[i:i + 8], 2) for i in range(0, len(stream), 8))


def c_string(data):
    out = []
    for c in data:
        if c in (0x22, 0x5C):
            out.append("\\" + chr(c))
        elif 0x20 <= c < 0x7F and c != 0x3F:  # no '?', so no trigraph can form
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def byte_rows(data, indent="    "):
    return [indent + ", ".join(str(b) for b in data[i:i + 20]) + ","
            for i in range(0, len(data), 20)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sources", required=True, help="file listing the sources to scan")
    ap.add_argument("--qstr-pool", required=True, help="the generated interned-string pool")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    with open(args.sources) as f:
        paths = [l.strip() for l in f if l.strip()]
    messages = collect_messages(paths)
    qstrs = read_qstrs(args.qstr_pool)
    qstr_number = {}
    for i, t in enumerate(qstrs):
        if 0 < i < (1 << QSTR_REF_BITS) and t not in qstr_number:
            qstr_number[t] = i

    texts = [m.decode("utf-8") for m in messages]
    for text in texts:
        for ch in text:
            if ord(ch) > 255 or ord(ch) == QSTR_REF_SYMBOL:
                sys.exit("message character %r cannot be stored: %r" % (ch, text))
    words = choose_words(texts, {ord(ch) for text in texts for ch in text})

    # Interned strings replace the longer names that are not dictionary words.
    counts = {}
    for text in texts:
        for _, run in identifier_runs(text):
            counts[run] = counts.get(run, 0) + 1
    qstr_refs = {}
    for run, k in sorted(counts.items()):
        if run in qstr_number and run not in words and len(run) >= 5:
            qstr_refs[run] = qstr_number[run]

    tokenized = {}
    for m, text in zip(messages, texts):
        if text in qstr_number:
            # A message that is an interned string already is one reference.
            tokenized[m] = [(QSTR_REF_SYMBOL, qstr_number[text])]
        else:
            tokenized[m] = tokenize(text, words, qstr_refs)
    freqs = {}
    for tokens in tokenized.values():
        for t in tokens:
            s = symbol_of(t)
            freqs[s] = freqs.get(s, 0) + 1
    lengths = code_lengths(freqs)
    ordered, codes = canonical_codes(lengths)
    max_len = max(lengths.values())
    length_counts = [0] * (max_len + 1)
    for s in ordered:
        length_counts[lengths[s] - 1] += 1
    wlencount = [0] * (MAX_WORD - MIN_WORD + 1)
    for w in words:
        wlencount[len(w) - MIN_WORD] += 1
    while wlencount and wlencount[-1] == 0:
        wlencount.pop()

    pool = bytearray()
    offsets = []
    if sum(len(m) + 2 for m in messages) >= 1 << 16:
        sys.exit("the message pool outgrew its 16-bit offsets")
    for m in messages:
        offsets.append(len(pool))
        pool += encode(tokenized[m], lengths, codes, len(m))

    os.makedirs(os.path.join(args.out, "genhdr"), exist_ok=True)
    hdr = ["// Generated by supervisor/shared/translate/make_compressed_messages.py: do not edit.",
           "// The plain texts are read only while compiling: OL_ERROR_TEXT looks its",
           "// text up here and becomes a pointer into the compressed pool.",
           "#pragma once", "", "#include <cstdint>", "",
           "namespace ol_compressed_messages {",
           "inline constexpr unsigned count = %d;" % len(messages),
           "inline constexpr unsigned pool_size = %d;" % max(1, len(pool)),
           "inline constexpr const char *texts[count + 1] = {"]
    hdr += ["    %s," % c_string(m) for m in messages]
    hdr += ["    nullptr,", "};", "inline constexpr uint16_t offsets[count + 1] = {"]
    hdr += byte_rows(offsets)
    hdr += ["    0,", "};", "}  // namespace ol_compressed_messages", ""]
    write_if_changed(os.path.join(args.out, "genhdr", "compressed_messages.generated.h"), "\n".join(hdr))

    src = ["// Generated by supervisor/shared/translate/make_compressed_messages.py: do not edit.",
           '#include "supervisor/shared/translate/compressed_tables.h"', "",
           "// Messages: %d, %d bytes as plain text, %d bytes compressed with tables of %d bytes." % (
               len(messages), sum(len(m) + 1 for m in messages), len(pool),
               len(length_counts) + len(ordered) + len(wlencount) + sum(len(w) for w in words)),
           "constinit const ol_rom_error_text_s ol_compressed_message_pool[ol_compressed_messages::pool_size] = {"]
    src += ["    " + " ".join("{%d}," % b for b in pool[i:i + 16]) for i in range(0, len(pool), 16)] or ["    {0},"]
    src += ["};", "",
            "const uint8_t ol_compressed_lengths[%d] = {" % len(length_counts)]
    src += byte_rows(length_counts)
    src += ["};", "const uint8_t ol_compressed_values[%d] = {" % max(1, len(ordered))]
    src += byte_rows(ordered or [0])
    src += ["};", "const uint8_t ol_compressed_wlencount[%d] = {" % max(1, len(wlencount))]
    src += byte_rows(wlencount or [0])
    src += ["};", "const char ol_compressed_words[%d] = {" % max(1, sum(len(w) for w in words))]
    src += byte_rows("".join(words).encode() or b"\0")
    src += ["};",
            "const uint8_t ol_compressed_max_code_bits = %d;" % max_len,
            "const uint8_t ol_compressed_word_count = %d;" % len(words),
            "const uint8_t ol_compressed_wlencount_len = %d;" % len(wlencount), ""]
    write_if_changed(os.path.join(args.out, "compressed_messages.generated.cpp"), "\n".join(src))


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
