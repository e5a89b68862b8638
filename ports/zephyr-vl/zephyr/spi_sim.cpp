// The test board's SPI controller: a transfer clocks its bytes through every
// model whose chip select reads low, on the interrupt thread, then raises the
// caller's signal. Nobody selected: the bus reads 0xFF.
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <zephyr/drivers/spi.h>

#include "sim/gpio_sim.h"
#include "sim/kernel_sim.h"
#include "sim/spi_sim.h"

namespace {

// With four pins taken, attaching a model on a fifth pin returns false.
constexpr unsigned MODEL_SLOTS = 4;

struct slot_t {
    bool used;
    unsigned cs_pin;
    sim_spi_model_t model;
    // The level found at the start of the latest transfer, not a live view of the pin.
    bool selected;
};

// Holds copies of the buffer descriptors, not of the bytes, so the caller's buffers must stay
// valid until the signal is raised.
struct transfer_t {
    bool busy;
    spi_config config;
    spi_buf tx[4];
    size_t tx_count;
    spi_buf rx[4];
    size_t rx_count;
    k_poll_signal *sig;
};

// Guards the slots, the current transfer and the byte count. It is held while a model's callbacks
// run, so a model must not call back into this controller.
pthread_mutex_t spi_mutex = PTHREAD_MUTEX_INITIALIZER;
slot_t slots[MODEL_SLOTS];
transfer_t current;
uint64_t bytes_clocked;

bool spi_ready(const device *) { return true; }
const device spi_device = {"spi@4003c000", nullptr, nullptr, spi_ready};

size_t total(const spi_buf *bufs, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        n += bufs[i].len;
    }
    return n;
}

// Walks the buffers as one run of bytes: with lengths 2 and 3, index 3 becomes 1 in the second. A
// null buffer still takes up its length; it and an index past the end give null.
uint8_t *byte_at(spi_buf *bufs, size_t count, size_t index) {
    for (size_t i = 0; i < count; i++) {
        if (index < bufs[i].len) {
            return bufs[i].buf != nullptr ? static_cast<uint8_t *>(bufs[i].buf) + index : nullptr;
        }
        index -= bufs[i].len;
    }
    return nullptr;
}

// Chip-select changes since the last transfer end a model's command.
void update_selection_locked() {
    for (slot_t &s : slots) {
        if (!s.used) {
            continue;
        }
        bool sel = sim_gpio_level(s.cs_pin) == 0;
        if (s.selected && !sel && s.model.deselect != nullptr) {
            s.model.deselect(s.model.ctx);
        }
        s.selected = sel;
    }
}

void run_transfer(void *) {
    pthread_mutex_lock(&spi_mutex);
    // The copy keeps the signal pointer usable after the unlock, when a new caller may already
    // overwrite current.
    transfer_t t = current;
    update_selection_locked();
    // The longer side sets the clock count: 1 byte out and 4 in clock 4 bytes, the last three sent
    // as 0x00.
    size_t n = std::max(total(t.tx, t.tx_count), total(t.rx, t.rx_count));
    for (size_t i = 0; i < n; i++) {
        uint8_t *out = byte_at(t.tx, t.tx_count, i);
        uint8_t sent = out != nullptr ? *out : 0x00;
        uint8_t back = 0xff;
        for (slot_t &s : slots) {
            if (s.used && s.selected) {
                // Replies of several selected models are ANDed: 0xF0 and 0x3C read as 0x30.
                back &= s.model.exchange(s.model.ctx, sent, t.config.frequency, t.config.operation);
            }
        }
        uint8_t *in = byte_at(t.rx, t.rx_count, i);
        if (in != nullptr) {
            *in = back;
        }
    }
    bytes_clocked += n;
    // Cleared before the signal is raised, so a thread it wakes can start its next transfer
    // without getting -EBUSY.
    current.busy = false;
    pthread_mutex_unlock(&spi_mutex);
    k_poll_signal_raise(t.sig, 0);
}

}  // namespace

const device *sim_spi_bus() { return &spi_device; }

// A pin already in use has its model replaced or removed first; only otherwise is a free slot
// taken. Removing from an unused pin also succeeds.
bool sim_spi_attach(unsigned cs_pin, const sim_spi_model_t *model) {
    if (cs_pin >= SIM_GPIO_PIN_COUNT) {
        return false;
    }
    pthread_mutex_lock(&spi_mutex);
    bool done = false;
    for (slot_t &s : slots) {
        if (s.used && s.cs_pin == cs_pin) {
            s.used = model != nullptr;
            if (model != nullptr) {
                s.model = *model;
            }
            done = true;
        }
    }
    for (slot_t &s : slots) {
        if (!done && model != nullptr && !s.used) {
            s = {true, cs_pin, *model, false};
            done = true;
        }
    }
    pthread_mutex_unlock(&spi_mutex);
    return done || model == nullptr;
}

uint64_t sim_spi_byte_count() {
    pthread_mutex_lock(&spi_mutex);
    uint64_t n = bytes_clocked;
    pthread_mutex_unlock(&spi_mutex);
    return n;
}

// Returning 0 means only that the transfer is queued; its end is reported through sig.
int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig) {
    if (dev != &spi_device || config == nullptr || sig == nullptr) {
        return -EINVAL;
    }
    size_t tx_count = tx_bufs != nullptr ? tx_bufs->count : 0;
    size_t rx_count = rx_bufs != nullptr ? rx_bufs->count : 0;
    if (tx_count > 4 || rx_count > 4) {
        return -ENOTSUP;
    }
    pthread_mutex_lock(&spi_mutex);
    if (current.busy) {
        pthread_mutex_unlock(&spi_mutex);
        return -EBUSY;
    }
    // Claimed before posting, since the interrupt thread may run the transfer at once.
    current.busy = true;
    current.config = *config;
    current.tx_count = tx_count;
    current.rx_count = rx_count;
    for (size_t i = 0; i < tx_count; i++) {
        current.tx[i] = tx_bufs->buffers[i];
    }
    for (size_t i = 0; i < rx_count; i++) {
        current.rx[i] = rx_bufs->buffers[i];
    }
    current.sig = sig;
    pthread_mutex_unlock(&spi_mutex);
    // A lost interrupt never reaches run_transfer, so busy is undone here; otherwise every later
    // call would get -EBUSY.
    if (!sim_isr_post(run_transfer, nullptr)) {
        pthread_mutex_lock(&spi_mutex);
        current.busy = false;
        pthread_mutex_unlock(&spi_mutex);
        return -EBUSY;
    }
    return 0;
}
