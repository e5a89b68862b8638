// The board's GPIO, I2C and UART devices: levels, pulls and edges delivered
// in interrupt context; transfers to device models and injected errors;
// bytes received in interrupt context and sent by polling.
#include <atomic>
#include <cstring>
#include <vector>

#include <zephyr/drivers/gpio.h>
#include <zephyr/drivers/i2c.h>
#include <zephyr/drivers/uart.h>

#include "ports/zephyr-vl/zephyr/sim/gpio_sim.h"
#include "ports/zephyr-vl/zephyr/sim/i2c_sim.h"
#include "ports/zephyr-vl/zephyr/sim/uart_sim.h"
#include "tests/unit/kernel_support.h"

namespace {

// Every test here works on the same board devices, so SetUp resets all three simulators after the
// base class's own setup; a test may then count on starting from undriven pins and empty buses.
class DevicesTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        sim_gpio_reset();
        sim_i2c_reset();
        sim_uart_reset();
        gpio = device_get_binding("gpio-port@0");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use gpio without
        // checking it again.
        ASSERT_TRUE(device_is_ready(gpio));
    }
    const device *gpio = nullptr;
};

TEST_F(DevicesTest, TheBoardsDevicesByName) {
    for (const char *name : {"gpio-port@0", "i2c@40090000", "i2c@40098000", "uart@40070000", "cdc_acm_0", "cdc_acm_1"}) {
        EXPECT_TRUE(device_is_ready(device_get_binding(name))) << name;
    }
    EXPECT_EQ(device_get_binding("spi@40080000"), nullptr) << "this board has no SPI controller";
    EXPECT_FALSE(device_is_ready(nullptr));
}

TEST_F(DevicesTest, PinLevelsPullsAndOutputs) {
    struct Case {
        gpio_flags_t flags;
        int external;  // -1 undriven
        int raw;
    };
    const Case cases[] = {
        {GPIO_INPUT, -1, 0},
        {GPIO_INPUT | GPIO_PULL_UP, -1, 1},
        {GPIO_INPUT | GPIO_PULL_DOWN, -1, 0},
        {GPIO_INPUT | GPIO_PULL_UP, 0, 0},
        {GPIO_INPUT | GPIO_PULL_DOWN, 1, 1},
        {GPIO_OUTPUT_HIGH, 0, 1},                           // the board's output wins
        {GPIO_OUTPUT_HIGH | GPIO_OPEN_DRAIN | GPIO_PULL_UP, 0, 0},  // open drain high lets go
        {GPIO_OUTPUT_LOW | GPIO_OPEN_DRAIN, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // All cases share pin 3, so what the previous case drove and configured has to go before
        // the next one starts.
        sim_gpio_reset();
        if (c.external >= 0) {
            sim_gpio_drive(3, c.external);
        }
        ASSERT_EQ(gpio_pin_configure(gpio, 3, c.flags), 0);
        EXPECT_EQ(gpio_pin_get_raw(gpio, 3), c.raw);
    }
    sim_gpio_reset();
    // Undriven, the pull-up holds the raw level at 1, which the active-low flag turns into a
    // logical 0.
    ASSERT_EQ(gpio_pin_configure(gpio, 4, GPIO_INPUT | GPIO_ACTIVE_LOW | GPIO_PULL_UP), 0);
    EXPECT_EQ(gpio_pin_get(gpio, 4), 0) << "the logical level inverts an active-low pin";
    ASSERT_EQ(gpio_pin_configure(gpio, 5, GPIO_OUTPUT_LOW), 0);
    gpio_pin_set(gpio, 5, 1);
    EXPECT_EQ(sim_gpio_level(5), 1);
    EXPECT_EQ(gpio_pin_get(gpio, 5), 1) << "an output reads back what it drives";
    EXPECT_EQ(gpio_pin_configure(gpio, 30, GPIO_INPUT), -EINVAL);
    EXPECT_EQ(gpio_pin_configure(gpio, 6, GPIO_INPUT | GPIO_PULL_UP | GPIO_PULL_DOWN), -ENOTSUP);
}

struct edge_log_t {
    // Must stay the first member: on_edge gets only the callback's address and casts it straight
    // to the enclosing log.
    gpio_callback cb;
    std::vector<uint32_t> pins;
    std::vector<int> levels;
    // Starts true and can only fall to false, so it says nothing if no callback ran; the checks on
    // pins and levels cover that.
    bool all_in_isr = true;
};

void on_edge(const device *port, gpio_callback *cb, gpio_port_pins_t pins) {
    auto *log = reinterpret_cast<edge_log_t *>(cb);
    log->all_in_isr = log->all_in_isr && k_is_in_isr();
    log->pins.push_back(pins);
    // The level is sampled when the callback runs, not when the edge happens, so a test must let
    // the kernel settle between two changes of pin 7.
    log->levels.push_back(gpio_pin_get_raw(port, 7));
}

TEST_F(DevicesTest, EdgesRunCallbacksInInterruptContext) {
    edge_log_t log;
    gpio_init_callback(&log.cb, on_edge, 1u << 7);
    ASSERT_EQ(gpio_pin_configure(gpio, 7, GPIO_INPUT | GPIO_PULL_UP), 0);
    ASSERT_EQ(gpio_pin_configure(gpio, 8, GPIO_INPUT), 0);
    ASSERT_EQ(gpio_add_callback(gpio, &log.cb), 0);
    ASSERT_EQ(gpio_pin_interrupt_configure(gpio, 7, GPIO_INT_EDGE_BOTH), 0);
    EXPECT_EQ(GPIO_INT_EDGE_BOTH, 0x7400000u);
    ASSERT_EQ(gpio_pin_interrupt_configure(gpio, 8, GPIO_INT_EDGE_BOTH), 0);
    sim_gpio_drive(7, 0);
    sim_kernel_settle();
    sim_gpio_drive(8, 1);  // another pin: not this callback's
    sim_gpio_drive(7, 0);  // no change, no edge
    sim_kernel_settle();
    sim_gpio_release(7);   // back to the pull-up
    sim_kernel_settle();
    // The entries are pin masks, not pin numbers: one for the fall when pin 7 is driven to 0, one
    // for the rise when its release lets the pull-up win.
    EXPECT_EQ(log.pins, (std::vector<uint32_t>{1u << 7, 1u << 7}));
    EXPECT_EQ(log.levels, (std::vector<int>{0, 1}));
    EXPECT_TRUE(log.all_in_isr);
    ASSERT_EQ(gpio_pin_interrupt_configure(gpio, 7, GPIO_INT_DISABLE), 0);
    EXPECT_EQ(GPIO_INT_DISABLE, 0x200000u);
    // The pin stands at 1 after the release, so this is a real falling edge and only the disabled
    // interrupt keeps it out of the log.
    sim_gpio_drive(7, 0);
    sim_kernel_settle();
    EXPECT_EQ(log.pins.size(), 2u) << "disabled edges are not delivered";
    ASSERT_EQ(gpio_pin_interrupt_configure(gpio, 7, GPIO_INT_EDGE_RISING), 0);
    EXPECT_EQ(gpio_remove_callback(gpio, &log.cb), 0);
    EXPECT_EQ(gpio_remove_callback(gpio, &log.cb), -EINVAL);
    // Pin 7 was left at 0, so the release makes a rising edge with that interrupt enabled; only
    // the callback's removal explains the silence.
    sim_gpio_release(7);
    sim_kernel_settle();
    EXPECT_EQ(log.pins.size(), 2u) << "a removed callback is not called";
}

TEST_F(DevicesTest, OutputHistoryCarriesTimes) {
    ASSERT_EQ(gpio_pin_configure(gpio, 25, GPIO_OUTPUT_LOW), 0);
    // Drops whatever configuring the output recorded, so that the history holds just the four
    // toggles.
    sim_gpio_clear_history(25);
    for (int i = 0; i < 4; i++) {
        k_sleep(K_MSEC(125));
        gpio_pin_toggle(gpio, 25);
    }
    std::vector<sim_gpio_change_t> h = sim_gpio_history(25);
    ASSERT_EQ(h.size(), 4u);
    for (size_t i = 0; i < h.size(); i++) {
        // 125 ms is 1250 ticks, at 100 us a tick, so the changes fall at 1250, 2500, 3750 and
        // 5000. The test relies on the tick count being 0 when the loop starts.
        EXPECT_EQ(h[i].tick, static_cast<int64_t>(1250 * (i + 1)));
        EXPECT_EQ(h[i].level, i % 2 == 0 ? 1 : 0);
    }
}

// A register file at one address: a write sets the pointer then stores; a
// read returns from the pointer.
struct register_file_t {
    uint8_t regs[16];
    // Grows past 15 and is reduced modulo 16 at each access; its own wrap at 256 is a multiple of
    // 16, so the sequence of registers stays unbroken.
    uint8_t pointer;
    int transfers;
};
// The pointer lives in the context and carries over between messages and transfers. Writing {2,
// 0xAB, 0xCD} sets it to 2, fills registers 2 and 3 and leaves it at 4; a write of {2} followed by
// a two-byte read sets it back and returns 0xAB, 0xCD.
int register_transfer(void *ctx, i2c_msg *msgs, uint8_t n) {
    auto *r = static_cast<register_file_t *>(ctx);
    r->transfers++;
    for (uint8_t m = 0; m < n; m++) {
        i2c_msg &msg = msgs[m];
        // A zero-length message skips this loop, so its buffer may be null and the pointer keeps
        // its value.
        for (uint32_t i = 0; i < msg.len; i++) {
            if ((msg.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ) {
                msg.buf[i] = r->regs[r->pointer++ % 16];
            } else if (i == 0 && m == 0) {
                // Only the first byte of the first message selects a register; a later write
                // message in the same transfer stores all its bytes.
                r->pointer = msg.buf[0];
            } else {
                r->regs[r->pointer++ % 16] = msg.buf[i];
            }
        }
    }
    return 0;
}

TEST_F(DevicesTest, I2cBusesReachTheirModelsOnly) {
    const device *bus0 = device_get_binding("i2c@40090000");
    const device *bus1 = device_get_binding("i2c@40098000");
    // Carries no data and so asks only whether the address answers; the register model accepts it
    // without touching its registers.
    i2c_msg probe{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    for (uint16_t addr = 0; addr < 0x80; addr++) {
        ASSERT_EQ(i2c_transfer(bus0, &probe, 1, addr), -EIO) << "a bare board has nothing on its buses";
    }
    register_file_t regs{};
    sim_i2c_model_t model{register_transfer, &regs};
    ASSERT_TRUE(sim_i2c_attach(0, 0x40, &model));
    EXPECT_EQ(i2c_transfer(bus0, &probe, 1, 0x40), 0);
    EXPECT_EQ(i2c_transfer(bus1, &probe, 1, 0x40), -EIO) << "only on its own bus";

    uint8_t out[] = {2, 0xAB, 0xCD};
    i2c_msg write{out, 3, I2C_MSG_WRITE | I2C_MSG_STOP};
    ASSERT_EQ(i2c_transfer(bus0, &write, 1, 0x40), 0);
    uint8_t reg = 2;
    uint8_t in[2] = {};
    i2c_msg write_read[] = {{&reg, 1, I2C_MSG_WRITE}, {in, 2, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
    ASSERT_EQ(i2c_transfer(bus0, write_read, 2, 0x40), 0);
    EXPECT_EQ(in[0], 0xAB);
    EXPECT_EQ(in[1], 0xCD);

    sim_i2c_inject_error(0, -EBUSY, 1);
    EXPECT_EQ(i2c_transfer(bus0, &probe, 1, 0x40), -EBUSY);
    EXPECT_EQ(i2c_transfer(bus0, &probe, 1, 0x40), 0) << "only the next transfer fails";
    // 0x80 is the first value beyond the 7-bit address range, so it is refused as an argument
    // rather than reported as a silent address.
    EXPECT_EQ(i2c_transfer(bus0, &probe, 1, 0x80), -EINVAL);
    // Attaching null takes the model off the bus, and the address goes back to -EIO.
    ASSERT_TRUE(sim_i2c_attach(0, 0x40, nullptr));
    EXPECT_EQ(i2c_transfer(bus0, &probe, 1, 0x40), -EIO);
}

struct rx_t {
    k_msgq q;
    char buffer[8];
    std::atomic<int> calls{0};
    bool in_isr = true;
};
void on_receive(const device *dev, void *user_data) {
    auto *rx = static_cast<rx_t *>(user_data);
    rx->calls++;
    rx->in_isr = rx->in_isr && k_is_in_isr();
    if (!uart_irq_update(dev) || !uart_irq_rx_ready(dev)) {
        return;
    }
    uint8_t c;
    // Reads until the FIFO is empty, so one call may take several bytes and the number of calls
    // need not match the number of bytes.
    while (uart_fifo_read(dev, &c, 1) == 1) {
        // An interrupt handler must not block, hence no wait; a byte that finds the queue full is
        // dropped. The test sends three bytes into room for eight.
        k_msgq_put(&rx->q, &c, K_NO_WAIT);
    }
}

TEST_F(DevicesTest, UartReceivesInInterruptContextAndSendsByPolling) {
    const device *uart = device_get_binding("cdc_acm_0");
    rx_t rx;
    k_msgq_init(&rx.q, rx.buffer, 1, sizeof rx.buffer);
    ASSERT_EQ(uart_irq_callback_user_data_set(uart, on_receive, &rx), 0);
    const uint8_t early[] = {'x'};
    sim_uart_feed(1, early, 1);
    sim_kernel_settle();
    EXPECT_EQ(rx.calls, 0) << "nothing runs before receive is enabled";
    uart_irq_rx_enable(uart);
    sim_kernel_settle();
    const uint8_t more[] = {'y', 'z'};
    sim_uart_feed(1, more, 2);
    sim_kernel_settle();
    EXPECT_TRUE(rx.in_isr);
    std::string got;
    char c;
    while (k_msgq_get(&rx.q, &c, K_NO_WAIT) == 0) {
        got += c;
    }
    EXPECT_EQ(got, "xyz");

    for (char ch : std::string("ok\r\n")) {
        uart_poll_out(uart, static_cast<unsigned char>(ch));
    }
    EXPECT_EQ(sim_uart_take_sent(1), "ok\r\n");
    EXPECT_EQ(sim_uart_take_sent(0), "") << "each device has its own line";
    sim_uart_set_ready(2, false);
    EXPECT_FALSE(device_is_ready(device_get_binding("cdc_acm_1")));
}

}  // namespace

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/random/random.h>

#include "ports/zephyr-vl/zephyr/sim/hwinfo_random_sim.h"

namespace {

// No fixture resets these simulators, so the test itself must turn failures off again and leave a
// working device id behind.
TEST(HwinfoRandomTest, DeviceIdAndSeededRandom) {
    uint8_t id[32];
    // The fill makes untouched bytes visible: with 8 bytes answered, id[8] is the first that must
    // still hold 0xAA.
    std::memset(id, 0xAA, sizeof id);
    EXPECT_EQ(hwinfo_get_device_id(id, 32), 8) << "the chip answers 8 bytes";
    EXPECT_EQ(id[8], 0xAA) << "nothing beyond what it answered";
    sim_hwinfo_set_error(-EIO);
    EXPECT_EQ(hwinfo_get_device_id(id, 32), -EIO);
    const uint8_t full[32] = {1, 2, 3};
    // Setting an id also ends the injected error, as the next read succeeds; that read is cut to
    // the caller's 4 bytes although 32 are available.
    sim_hwinfo_set_device_id(full, 32);
    EXPECT_EQ(hwinfo_get_device_id(id, 4), 4);

    uint8_t a[13], b[13];
    sim_csrand_seed(42);
    ASSERT_EQ(sys_csrand_get(a, sizeof a), 0);
    sim_csrand_seed(42);
    ASSERT_EQ(sys_csrand_get(b, sizeof b), 0);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "a seed repeats its sequence";
    sim_csrand_set_failing(true);
    EXPECT_EQ(sys_csrand_get(a, sizeof a), -EIO);
    sim_csrand_set_failing(false);
    // Seed 0 selects the host's source instead of a repeatable sequence. Two successive draws of
    // 13 bytes, 104 bits, are then compared, so a match by chance is negligible.
    sim_csrand_seed(0);
    ASSERT_EQ(sys_csrand_get(a, sizeof a), 0);
    ASSERT_EQ(sys_csrand_get(b, sizeof b), 0);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0) << "the host's source";
    const uint8_t eight[8] = {0xE6, 0x61, 0x41, 0x04, 0x03, 0x2B, 0x72, 0x2D};
    sim_hwinfo_set_device_id(eight, 8);
}

}  // namespace
