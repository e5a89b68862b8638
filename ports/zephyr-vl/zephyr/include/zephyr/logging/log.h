// Logging by module into the kernel log: each line carries its level and the
// module's name ("<err> busio_uart: ...").
#pragma once

#include <zephyr/sys/printk.h>

#define LOG_LEVEL_NONE 0
#define LOG_LEVEL_ERR 1
#define LOG_LEVEL_WRN 2
#define LOG_LEVEL_INF 3
#define LOG_LEVEL_DBG 4

// Names the module of the file's log lines; lines above its level are dropped.
#define LOG_MODULE_REGISTER(name, ...)                               \
    [[maybe_unused]] static const char *const z_log_module_name = #name; \
    [[maybe_unused]] static const int z_log_module_level = z_log_level_of(__VA_ARGS__ + 0)

constexpr int z_log_level_of(int level) { return level == 0 ? LOG_LEVEL_INF : level; }

#define Z_LOG(level, tag, fmt, ...)                                                       \
    do {                                                                                  \
        if ((level) <= z_log_module_level) {                                              \
            printk("<" tag "> %s: " fmt "\n", z_log_module_name __VA_OPT__(, ) __VA_ARGS__); \
        }                                                                                 \
    } while (0)

#define LOG_ERR(fmt, ...) Z_LOG(LOG_LEVEL_ERR, "err", fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_WRN(fmt, ...) Z_LOG(LOG_LEVEL_WRN, "wrn", fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_INF(fmt, ...) Z_LOG(LOG_LEVEL_INF, "inf", fmt __VA_OPT__(, ) __VA_ARGS__)
#define LOG_DBG(fmt, ...) Z_LOG(LOG_LEVEL_DBG, "dbg", fmt __VA_OPT__(, ) __VA_ARGS__)
