// SPI buses on the device tree's controllers: transfers start with
// spi_transceive_signal and are awaited by polling the signal while
// background work runs.
#include "ports/zephyr-vl/common-hal/busio/SPI.h"

#include <cstring>

#include "py/gc.h"
#include "py/obj.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

// Runs SPI transfers on one controller, with settings kept in a pair of records of which
// active_config names the current one. Configure chooses the record, and write, read and transfer
// wrap their buffers in one-element sets and go through transceive, which starts the driver and
// polls until it signals the end. All transfers share the one signal, so a second must not start
// on the same bus before the first has ended. The transfer functions do not check the lock;
// callers hold it around configure and the transfers that depend on it.
busio_spi_obj_t *common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const device *spi_device) {
    self->base.type = &busio_spi_type;
    self->spi_device = spi_device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    std::memset(self->config, 0, sizeof self->config);
    self->active_config = 0;
    k_poll_signal_init(&self->signal);
    return self;
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *self) { return self->spi_device == nullptr; }
// Buses of the device tree stay for the life of the firmware.
void common_hal_busio_spi_deinit(busio_spi_obj_t *) {}

// A changed setting goes into the idle record, which then becomes the active one, because the
// driver recognises its current configuration by the record's address. With record 0 active at 1
// MHz, a request for 8 MHz fills record 1 and switches to it; the same request again matches and
// changes nothing. The other fields stay zero from construction.
bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    uint16_t operation = static_cast<uint16_t>(SPI_WORD_SET(bits) | (polarity ? SPI_MODE_CPOL : 0) |
                                               (phase ? SPI_MODE_CPHA : 0));
    spi_config &active = self->config[self->active_config];
    if (active.frequency == baudrate && active.operation == operation) {
        return true;
    }
    self->active_config = static_cast<uint8_t>(1 - self->active_config);
    self->config[self->active_config].frequency = baudrate;
    self->config[self->active_config].operation = operation;
    return true;
}

bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

// The lock is tried before the clock is looked at, so a timeout of 0 still makes one attempt.
// Background work runs between attempts, and an interrupt ends the wait early with false.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    while (!common_hal_busio_spi_try_lock(self)) {
        if (supervisor_ticks_ms64() >= deadline || ol_hal_is_interrupted()) {
            return false;
        }
        ol_handle_pending_background();
    }
    return true;
}

// Starts the transfer and waits for its signal. An interrupted wait still
// waits for the transfer to end, so the driver never writes to buffers that
// are gone.
static bool transceive(busio_spi_obj_t *self, const spi_buf_set *tx, const spi_buf_set *rx) {
    // The signal stays raised after a transfer; without the reset, the loop below would see the
    // last one's completion and return while the driver still uses the buffers.
    k_poll_signal_reset(&self->signal);
    // A refused start raises no signal, so waiting for one here would never end.
    if (spi_transceive_signal(self->spi_device, &self->config[self->active_config], tx, rx, &self->signal) != 0) {
        return false;
    }
    bool interrupted = false;
    unsigned int signaled = 0;
    int result = 0;
    for (;;) {
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) {
            break;
        }
        // The interrupt is just remembered here; it turns the result into false once the transfer
        // has ended.
        if (!interrupted && ol_hal_is_interrupted()) {
            interrupted = true;
        }
        ol_handle_pending_background();
    }
    return !interrupted && result == 0;
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    if (len == 0) {
        return true;
    }
    // The driver's buffer type has a non-const pointer for both directions; as a transmit buffer
    // the data is only read.
    spi_buf buf = {const_cast<uint8_t *>(data), len};
    spi_buf_set tx = {&buf, 1};
    return transceive(self, &tx, nullptr);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    if (len == 0) {
        return true;
    }
    spi_buf rx_buf = {data, len};
    spi_buf_set rx = {&rx_buf, 1};
    // Without a transmit set the driver supplies the outgoing filler itself, so a zero write_value
    // needs no buffer of its own.
    if (write_value == 0) {
        return transceive(self, nullptr, &rx);
    }
    // The choice of heap is kept in a variable because the buffer must go back to the heap it came
    // from, and background work during the transfer could change the answer.
    bool on_gc = gc_alloc_possible();
    uint8_t *fill = static_cast<uint8_t *>(on_gc ? gc_alloc(len, 0) : port_malloc(len, false));
    if (fill == nullptr) {
        return false;
    }
    std::memset(fill, write_value, len);
    spi_buf tx_buf = {fill, len};
    spi_buf_set tx = {&tx_buf, 1};
    // The result is held until the fill buffer is released, so success and failure both free it,
    // and by then the driver has finished with it.
    bool ok = transceive(self, &tx, &rx);
    if (on_gc) {
        gc_free(fill);
    } else {
        port_free(fill);
    }
    return ok;
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    if (len == 0) {
        return true;
    }
    spi_buf tx_buf = {const_cast<uint8_t *>(data_out), len};
    spi_buf rx_buf = {data_in, len};
    spi_buf_set tx = {&tx_buf, 1};
    spi_buf_set rx = {&rx_buf, 1};
    return transceive(self, &tx, &rx);
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    return self->config[self->active_config].frequency;
}
