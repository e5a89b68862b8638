// The disk glue's test hook: a Unix socket on which a test writes the drive
// as the USB host would (see disk_hook_host.cpp for the protocol).
#pragma once

#include <string>

// Listens on path (replacing a stale socket) and serves from its own thread.
bool disk_hook_start(const char *path, std::string *error);
