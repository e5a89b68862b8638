// A started kernel for each test of the board's services: this thread is the
// main thread, with the virtual clock unless the test asks for real time.
#pragma once

#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "ports/zephyr-vl/zephyr/sim/kernel_sim.h"

class KernelTest : public ::testing::Test {
   protected:
    void SetUp() override {
        sim_kernel_options_t options;
        options.virtual_clock = virtual_clock_;
        sim_kernel_start(options);
    }
    void TearDown() override { sim_kernel_stop(); }
    bool virtual_clock_ = true;
};

class RealTimeKernelTest : public KernelTest {
   protected:
    RealTimeKernelTest() { virtual_clock_ = false; }
};

// How often the threaded tests repeat, to catch a race in one run.
constexpr int RACE_ROUNDS = 200;
