#!/usr/bin/env python3
"""Checks properties of a build that no test inside it can see.

- The simulator is a 32-bit ELF, so words and records have the board's sizes.
- The firmware has no static constructors: type records, tables and constant
  objects are compile-time data.
- The interned-string generator and the message compressor are deterministic:
  runs with the sources listed in another order and another string-hash seed
  give the build's own tables.
- No message is stored as plain text in the firmware.
- The layers keep their include rules (tools/layers.py): no source includes
  the wrong way, each layer's include root holds only the folders it may see,
  a wrong-way include fails to compile with a layer's flags, and the checker
  itself names the rule a planted wrong-way include breaks.
Prints one line per failed check and ends with "N passed, N failed".
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_layers  # noqa: E402
import layers  # noqa: E402
QSTR_OUTPUTS = ("qstrdefs.generated.h", "qstr_pool.generated.cpp")
MESSAGE_OUTPUTS = ("genhdr/compressed_messages.generated.h", "compressed_messages.generated.cpp")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def qstr_tables_reproducible(build):
    """Returns the output files whose regenerated text differs from the build's."""
    with open(os.path.join(build, "qstr_sources.txt")) as f:
        sources = [l for l in f.read().splitlines() if l]
    differ = set()
    with tempfile.TemporaryDirectory() as tmp:
        for run, (order, seed) in enumerate(((sources[::-1], "1"), (sources, "12345"))):
            listing = os.path.join(tmp, "sources%d.txt" % run)
            with open(listing, "w") as f:
                f.write("\n".join(order) + "\n")
            out = os.path.join(tmp, "out%d" % run)
            subprocess.run([sys.executable, os.path.join(ROOT, "py", "make_qstrdefs.py"),
                            "--sources", listing, "--extra", os.path.join(ROOT, "py", "qstrdefs.txt"),
                            "--out", out], check=True, env=dict(os.environ, PYTHONHASHSEED=seed))
            for name in QSTR_OUTPUTS:
                if read(os.path.join(out, name)) != read(os.path.join(build, "genhdr", "genhdr", name)):
                    differ.add(name)
            subprocess.run([sys.executable, os.path.join(ROOT, "supervisor", "shared", "translate",
                                                         "make_compressed_messages.py"),
                            "--sources", listing, "--qstr-pool", os.path.join(out, "qstr_pool.generated.cpp"),
                            "--out", out], check=True, env=dict(os.environ, PYTHONHASHSEED=seed))
            for name in MESSAGE_OUTPUTS:
                if read(os.path.join(out, name)) != read(os.path.join(build, "genhdr", name)):
                    differ.add(name)
    return sorted(differ)


def plain_messages_in(objects, build):
    """The message texts found verbatim in our object code (short ones are
    skipped: they may occur by chance; interned strings are meant to be there).
    The objects, not the linked program: a statically linked program holds the
    C library's own texts too, some of them the same as ours (its error names)."""
    with open(os.path.join(build, "genhdr", "genhdr", "compressed_messages.generated.h")) as f:
        texts = [eval(l.strip().rstrip(","), {"__builtins__": {}}) for l in f
                 if l.startswith('    "')]
    with open(os.path.join(build, "genhdr", "genhdr", "qstr_pool.generated.cpp")) as f:
        interned = {eval(l.strip().rstrip(","), {"__builtins__": {}}) for l in f if l.startswith('        "')}
    data = b"".join(read(o) for o in objects)
    return [t for t in texts if len(t) >= 16 and t not in interned and t.encode() in data]


def include_roots_differ(build):
    """Layers whose include root in the build differs from their rule."""
    wrong = []
    for name in layers.LAYERS:
        root = os.path.join(build, "include", name)
        found = sorted(os.listdir(root)) if os.path.isdir(root) else None
        if found != layers.include_roots(name):
            wrong.append("%s: has %s, rule %s" % (name, found, layers.include_roots(name)))
    return wrong


def compile_probe(build, layer_dir, text):
    """Compiles text with the flags of a source of layer_dir; returns (ok, output)."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    entry = next(e for e in entries if os.path.relpath(e["file"], ROOT).startswith(layer_dir + "/"))
    argv = shlex.split(entry["command"])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "probe.cpp")
        with open(src, "w") as f:
            f.write(text)
        i = argv.index("-c")
        argv = argv[:i] + ["-fsyntax-only", src]
        argv = [a for j, a in enumerate(argv) if a != "-o" and (j == 0 or argv[j - 1] != "-o")]
        proc = subprocess.run(argv, capture_output=True, text=True, cwd=entry["directory"])
    return proc.returncode == 0, proc.stderr


def planted_include_named(tmp):
    """The checker on a small tree where the core includes a supervisor header."""
    for path, text in (("py/a.cpp", '#include "py/a.h"\n#include "supervisor/b.h"\n'),
                       ("py/a.h", "#pragma once\n"), ("supervisor/b.h", "#pragma once\n"),
                       ("supervisor/c.cpp", '#include "py/a.h"\n#include <unistd.h>\n')):
        os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
        with open(os.path.join(tmp, path), "w") as f:
            f.write(text)
    files, problems = check_layers.check(tmp)
    return files == 4 and len(problems) == 2 and \
        problems[0].startswith('py/a.cpp:2: wrong-way include "supervisor/b.h"') and \
        "rule: core (the interpreter core) may include only core" in problems[0] and \
        problems[1].startswith("supervisor/c.cpp:2: wrong-way include <unistd.h> reaches a header of the host system")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="a preset's build folder")
    opts = ap.parse_args()
    passed = failed = 0
    velmora = os.path.join(opts.build, "velmora")
    firmware = os.path.join(opts.build, "libvelmora_firmware.a")

    with open(velmora, "rb") as f:
        head = f.read(5)
    if head == b"\x7fELF\x01":
        passed += 1
    else:
        failed += 1
        print("FAIL %s is not a 32-bit ELF file" % velmora)

    nm = subprocess.run(["nm", "-A", firmware], capture_output=True, text=True)
    ctors = [l for l in nm.stdout.splitlines() if "_GLOBAL__sub_I" in l]
    if nm.returncode != 0 or not nm.stdout:
        failed += 1
        print("FAIL no symbols read from %s" % firmware)
    elif ctors:
        failed += 1
        print("FAIL static constructors in the firmware:\n  " + "\n  ".join(ctors[:20]))
    else:
        passed += 1

    differ = qstr_tables_reproducible(opts.build)
    if differ:
        failed += 1
        print("FAIL the interned-string tables do not regenerate identically: " + ", ".join(differ))
    else:
        passed += 1
    _, problems = check_layers.check(ROOT)
    wrong_roots = include_roots_differ(opts.build)
    ok_core, _ = compile_probe(opts.build, "py", '#include "py/obj.h"\n')
    bad_core, out = compile_probe(opts.build, "py", '#include "supervisor/shared/safe_mode.h"\n')
    ok_port, _ = compile_probe(opts.build, "ports/zephyr-vl/host", '#include "supervisor/shared/safe_mode.h"\n')
    with tempfile.TemporaryDirectory() as tmp:
        named = planted_include_named(tmp)
    for failure, message in (
            (problems, "wrong-way includes:\n  " + "\n  ".join(problems)),
            (wrong_roots, "include roots do not match the rules: " + "; ".join(wrong_roots)),
            (not (ok_core and ok_port), "a layer's own includes do not compile with its flags"),
            (bad_core or "No such file" not in out, "the core's flags compile an include of the supervisor"),
            (not named, "the layer checker does not name the rule a planted include breaks")):
        if failure:
            failed += 1
            print("FAIL " + message)
        else:
            passed += 1
    cli_dir = os.path.join(opts.build, "CMakeFiles", "velmora_cli.dir")
    cli_objects = [os.path.join(d, f) for d, _, files in os.walk(cli_dir) for f in files if f.endswith(".o")]
    plain = plain_messages_in([firmware] + cli_objects, opts.build)
    if plain:
        failed += 1
        print("FAIL messages stored as plain text: " + ", ".join(repr(t) for t in plain[:5]))
    else:
        passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
