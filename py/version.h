// The firmware's version and build date, as build settings: a build may
// define them on the command line; the date is never taken from the
// compiler's clock, so two builds of one tree are identical.
#pragma once

#ifndef VELMORA_VERSION_MAJOR
#define VELMORA_VERSION_MAJOR 0
#define VELMORA_VERSION_MINOR 1
#define VELMORA_VERSION_MICRO 0
#endif
#define VELMORA_STR_(x) #x
#define VELMORA_STR(x) VELMORA_STR_(x)
#define VELMORA_VERSION_STRING \
    VELMORA_STR(VELMORA_VERSION_MAJOR) "." VELMORA_STR(VELMORA_VERSION_MINOR) "." VELMORA_STR(VELMORA_VERSION_MICRO)
#ifndef VELMORA_BUILD_DATE
#define VELMORA_BUILD_DATE "2025-01-01"
#endif
// The line of help() that points to the project's web site.
#ifndef VELMORA_WEB_SITE
#define VELMORA_WEB_SITE "https://velmora.example/"
#endif
