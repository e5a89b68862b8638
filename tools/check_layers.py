#!/usr/bin/env python3
"""Rejects wrong-way includes: reads every #include of every layer's sources and
checks it against the rules of tools/layers.py. Run by the build before anything
compiles and by the build checks. Prints one line per broken rule naming it, and
ends with "N files checked, N wrong-way includes"; exits 1 if there are any.
Usage: tools/check_layers.py [--root DIR]
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers import HOST_HEADERS, LAYERS, layer_of  # noqa: E402

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def target_layer(root, source_dir, kind, name):
    """The layer an include reaches, "host" for the host system, or None."""
    if kind == "<":
        if name.startswith("zephyr/"):
            return "os"
        if name.startswith(HOST_HEADERS):
            return "host"
        return None
    for base in (source_dir, root):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.exists(path):
            rel = os.path.relpath(path, root)
            return None if rel.startswith("..") else layer_of(rel)
    return None


def check(root):
    """Returns (files checked, list of messages)."""
    problems = []
    files = 0
    for name, (folders, _, _) in sorted(LAYERS.items()):
        for folder in folders:
            for dirpath, _, filenames in sorted(os.walk(os.path.join(root, folder))):
                for fn in sorted(filenames):
                    if not fn.endswith((".cpp", ".h")):
                        continue
                    path = os.path.join(dirpath, fn)
                    rel = os.path.relpath(path, root)
                    layer = layer_of(rel)
                    if layer != name:
                        continue  # a sub-folder that belongs to another layer
                    files += 1
                    allowed = LAYERS[layer][2]
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for lineno, line in enumerate(f, 1):
                            m = INCLUDE.match(line)
                            if not m:
                                continue
                            reached = target_layer(root, dirpath, m.group(1), m.group(2))
                            if reached is None or reached in allowed:
                                continue
                            what = ("a header of the host system" if reached == "host"
                                    else "%s (%s)" % (LAYERS[reached][1], reached))
                            problems.append(
                                "%s:%d: wrong-way include %s%s%s reaches %s; rule: %s (%s) may include only %s"
                                % (rel, lineno, m.group(1), m.group(2), ">" if m.group(1) == "<" else '"',
                                   what, layer, LAYERS[layer][1], ", ".join(allowed)))
    return files, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    opts = ap.parse_args()
    files, problems = check(opts.root)
    for p in problems:
        print(p)
    print("%d files checked, %d wrong-way includes" % (files, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
