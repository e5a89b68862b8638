// The kernel log: printk and module log lines reach the log, levels filter.
#include <gtest/gtest.h>

#include <zephyr/logging/log.h>
#include <zephyr/sys/printk.h>

#include "ports/zephyr-vl/zephyr/sim/kernel_sim.h"

LOG_MODULE_REGISTER(busio_uart, LOG_LEVEL_WRN);

TEST(KernelLogTest, LinesAndLevels) {
    sim_printk_clear();
    printk("Reason: %d\n", 8);
    LOG_ERR("Failed to set UART IRQ callback: %d", -88);
    LOG_WRN("plain");
    LOG_INF("dropped at this module's level");
    EXPECT_EQ(sim_printk_captured(),
              "Reason: 8\n"
              "<err> busio_uart: Failed to set UART IRQ callback: -88\n"
              "<wrn> busio_uart: plain\n");
}
