"""The layers of the firmware and which of them each may include.

Read by tools/check_layers.py (which checks the sources) and tools/check_build.py
(which checks that the build's include roots match). CMakeLists.txt builds one
library per layer from the same folders and gives each the include root of its
SEES list; keep the two in step.
"""

# name: (folders, description, layers it may include)
LAYERS = {
    "os": (["ports/zephyr-vl/zephyr"], "the operating-system stand-in", ["os", "host"]),
    "core": (["py"], "the interpreter core", ["core"]),
    "helpers": (["extmod", "shared"], "the extmod/ and shared/ helpers", ["core", "helpers"]),
    "supervisor": (["supervisor"], "the supervisor's portable parts",
                   ["core", "helpers", "supervisor", "modules"]),
    "modules": (["shared-bindings", "shared-module"], "the module layer",
                ["core", "helpers", "supervisor", "modules"]),
    "port": (["ports/zephyr-vl"], "the port",
             ["core", "helpers", "supervisor", "modules", "port", "os", "host"]),
    "cli": (["ports/zephyr-vl/cli"], "the command-line front end",
            ["core", "helpers", "supervisor", "modules", "port", "cli", "os", "host"]),
}

# Headers of the host operating system: only the stand-in and the port on it
# (and the front end) may reach the machine below; the portable layers go
# through the port obligations instead.
HOST_HEADERS = ("unistd.h", "fcntl.h", "dirent.h", "pthread.h", "termios.h", "poll.h",
                "signal.h", "csignal", "sys/", "arpa/", "netinet/", "linux/")

# Top folders of the repository as the include roots expose them, per layer:
# the folders of the layers it may include ("os" is reached as <zephyr/...>).
def include_roots(layer):
    tops = set()
    for other in LAYERS[layer][2]:
        if other in ("os", "host"):
            continue
        for folder in LAYERS[other][0]:
            tops.add(folder.split("/")[0])
    return sorted(tops)


def layer_of(path):
    """The layer of a path relative to the repository root, or None."""
    best, best_len = None, -1
    for name, (folders, _, _) in LAYERS.items():
        for folder in folders:
            if (path == folder or path.startswith(folder + "/")) and len(folder) > best_len:
                best, best_len = name, len(folder)
    return best
