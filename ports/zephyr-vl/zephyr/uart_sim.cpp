// The board's UART devices: a receive FIFO filled from outside, drained by
// the receive interrupt, and a polled transmit into a sink.
#include <pthread.h>

#include <cerrno>

#include <zephyr/drivers/uart.h>

#include "sim/kernel_sim.h"
#include "sim/uart_sim.h"

namespace {

// Capacity of each receive ring. Positions wrap modulo this value, and sim_uart_feed refuses bytes
// beyond it.
constexpr size_t FIFO_SIZE = 256;

// One device's whole state, guarded by its mutex. Driver calls reach it through dev->data, the
// sim_ calls by index. The mutex is not recursive, so callbacks and sinks must run after it is
// released: they may call back into functions here that take it.
struct uart_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // The receive FIFO as a ring; sent bytes without a sink, made on first use
    // so that the devices need no constructor.
    uint8_t rx[FIFO_SIZE] = {};
    // Position of the oldest byte. The next free slot is computed from head plus count, and
    // keeping a count lets a full ring be told from an empty one, where head and tail would
    // coincide.
    size_t rx_head = 0;
    size_t rx_count = 0;
    std::string *sent = nullptr;
    uart_irq_callback_user_data_t callback = nullptr;
    void *user_data = nullptr;
    bool rx_enabled = false;
    // True from a successful post until receive_interrupt starts, so at most one receive interrupt
    // per device is outstanding.
    bool irq_posted = false;
    bool ready = true;
    bool dtr = true;
    sim_uart_sink_t sink = nullptr;
    void *sink_ctx = nullptr;
};

uart_t uarts[SIM_UART_COUNT];

// Holds the lock for a scope, so that the many early returns below release it too.
struct guard_t {
    explicit guard_t(uart_t &u) : u_(u) { pthread_mutex_lock(&u_.mutex); }
    ~guard_t() { pthread_mutex_unlock(&u_.mutex); }
    uart_t &u_;
};

bool uart_ready(const device *dev) {
    uart_t &u = *static_cast<uart_t *>(dev->data);
    guard_t g(u);
    return u.ready;
}

// Entry i must point at uarts[i]: sim_uart_feed fills uarts[index] but raises the interrupt for
// uart_devices[index].
const device uart_devices[SIM_UART_COUNT] = {
    {"uart@40070000", nullptr, &uarts[0], uart_ready},
    {"cdc_acm_0", nullptr, &uarts[1], uart_ready},
    {"cdc_acm_1", nullptr, &uarts[2], uart_ready},
};

uart_t &uart_of(const device *dev) { return *static_cast<uart_t *>(dev->data); }

// The receive interrupt: the handler runs while bytes wait and receive is on.
void receive_interrupt(void *arg) {
    const device *dev = static_cast<const device *>(arg);
    uart_t &u = uart_of(dev);
    uart_irq_callback_user_data_t cb;
    void *user_data;
    {
        guard_t g(u);
        // Cleared before the handler runs, so that bytes fed during the handler can post a new
        // interrupt.
        u.irq_posted = false;
        // The state may have changed between the post and this run: receive switched off, the
        // callback removed, or the bytes already taken by polling.
        if (!u.rx_enabled || u.callback == nullptr || u.rx_count == 0) {
            return;
        }
        // Copied under the lock and called after it is released, because the handler is expected
        // to call uart_fifo_read, which locks the same mutex. Each posted interrupt gives one
        // call; bytes the handler leaves wait for the next feed or receive enable to raise
        // another.
        cb = u.callback;
        user_data = u.user_data;
    }
    cb(dev, user_data);
}

// With the device's lock held: raises the receive interrupt once.
void raise_locked(uart_t &u, const device *dev) {
    if (u.rx_enabled && u.callback != nullptr && u.rx_count != 0 && !u.irq_posted) {
        // Keeps the result of the post: if it was refused the flag stays false, and the next raise
        // tries again.
        u.irq_posted = sim_isr_post(receive_interrupt, const_cast<device *>(dev));
    }
}

}  // namespace

const device *sim_uart_device(unsigned index) { return index < SIM_UART_COUNT ? &uart_devices[index] : nullptr; }

// Callback and argument change together under the lock, so an interrupt never pairs an old one
// with a new one. Setting them raises nothing for bytes already waiting; uart_irq_rx_enable does
// that.
int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    uart_t &u = uart_of(dev);
    guard_t g(u);
    u.callback = cb;
    u.user_data = user_data;
    return 0;
}

void uart_irq_rx_enable(const device *dev) {
    uart_t &u = uart_of(dev);
    guard_t g(u);
    u.rx_enabled = true;
    // Bytes fed while receive was off produced no interrupt, so one is raised for them now.
    raise_locked(u, dev);
}

void uart_irq_rx_disable(const device *dev) {
    uart_t &u = uart_of(dev);
    guard_t g(u);
    // An interrupt already posted is not withdrawn; receive_interrupt sees this flag and returns
    // without calling the handler.
    u.rx_enabled = false;
}

// Nothing is latched here: uart_irq_rx_ready reads the live count, so there is no state to
// refresh.
int uart_irq_update(const device *) { return 1; }

int uart_irq_rx_ready(const device *dev) {
    uart_t &u = uart_of(dev);
    guard_t g(u);
    return u.rx_count == 0 ? 0 : 1;
}

// Never waits: returns the number of bytes copied, which is less than size when the ring runs
// empty, and 0 for a size of 0 or less.
int uart_fifo_read(const device *dev, uint8_t *rx_data, int size) {
    uart_t &u = uart_of(dev);
    guard_t g(u);
    int n = 0;
    while (n < size && u.rx_count != 0) {
        rx_data[n++] = u.rx[u.rx_head];
        u.rx_head = (u.rx_head + 1) % FIFO_SIZE;
        u.rx_count--;
    }
    return n;
}

int uart_poll_in(const device *dev, unsigned char *p_char) {
    uint8_t c;
    // Polling takes from the same ring as the interrupt handler, so a byte goes to one or the
    // other. On an empty ring *p_char is left untouched.
    if (uart_fifo_read(dev, &c, 1) != 1) {
        return -1;
    }
    *p_char = c;
    return 0;
}

void uart_poll_out(const device *dev, unsigned char out_char) {
    uart_t &u = uart_of(dev);
    sim_uart_sink_t sink;
    void *ctx;
    {
        guard_t g(u);
        // Sink and context are read as a pair under the lock; the call itself comes after the
        // scope ends, so a sink may use this device.
        sink = u.sink;
        ctx = u.sink_ctx;
        if (sink == nullptr) {
            if (u.sent == nullptr) {
                u.sent = new std::string;
            }
            u.sent->push_back(static_cast<char>(out_char));
            return;
        }
    }
    sink(ctx, out_char);
}

size_t sim_uart_feed(unsigned index, const uint8_t *data, size_t len) {
    if (index >= SIM_UART_COUNT) {
        return 0;
    }
    uart_t &u = uarts[index];
    guard_t g(u);
    size_t taken = 0;
    while (taken < len && u.rx_count < FIFO_SIZE) {
        // With head 250 and count 10 the byte goes to slot 260 % 256 = 4. The head does not move,
        // so a reader still gets the oldest byte first.
        u.rx[(u.rx_head + u.rx_count) % FIFO_SIZE] = data[taken++];
        u.rx_count++;
    }
    // Raised once for the whole batch, not per byte. The return value tells the caller how many
    // bytes fitted; the rest are its to offer again.
    raise_locked(u, &uart_devices[index]);
    return taken;
}

size_t sim_uart_rx_pending(unsigned index) {
    if (index >= SIM_UART_COUNT) {
        return 0;
    }
    guard_t g(uarts[index]);
    return uarts[index].rx_count;
}

void sim_uart_set_sink(unsigned index, sim_uart_sink_t sink, void *ctx) {
    if (index >= SIM_UART_COUNT) {
        return;
    }
    guard_t g(uarts[index]);
    uarts[index].sink = sink;
    uarts[index].sink_ctx = ctx;
}

std::string sim_uart_take_sent(unsigned index) {
    if (index >= SIM_UART_COUNT) {
        return {};
    }
    guard_t g(uarts[index]);
    std::string out;
    if (uarts[index].sent != nullptr) {
        // Swapping hands over the text and leaves an empty string behind for the following bytes,
        // so each sent byte is returned once.
        out.swap(*uarts[index].sent);
    }
    return out;
}

void sim_uart_set_ready(unsigned index, bool ready) {
    if (index >= SIM_UART_COUNT) {
        return;
    }
    guard_t g(uarts[index]);
    uarts[index].ready = ready;
}

void sim_uart_reset() {
    for (uart_t &u : uarts) {
        guard_t g(u);
        u.rx_head = u.rx_count = 0;
        if (u.sent != nullptr) {
            u.sent->clear();
        }
        u.callback = nullptr;
        u.user_data = nullptr;
        u.rx_enabled = false;
        // An interrupt posted before the reset may still run; it finds no callback and returns.
        u.irq_posted = false;
        u.ready = true;
        u.dtr = true;
        u.sink = nullptr;
        u.sink_ctx = nullptr;
    }
}

int uart_line_ctrl_get(const device *dev, uint32_t ctrl, uint32_t *val) {
    // DTR is the one line modelled; for other requests *val is not written.
    if (ctrl != UART_LINE_CTRL_DTR) {
        return -ENOTSUP;
    }
    uart_t &u = uart_of(dev);
    guard_t g(u);
    *val = u.dtr ? 1 : 0;
    return 0;
}

void sim_uart_set_dtr(unsigned index, bool dtr) {
    if (index >= SIM_UART_COUNT) {
        return;
    }
    guard_t g(uarts[index]);
    uarts[index].dtr = dtr;
}
