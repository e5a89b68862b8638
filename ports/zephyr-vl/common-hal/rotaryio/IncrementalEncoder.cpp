// The encoder on GPIO edge interrupts: both edges of both pins run the
// handler in interrupt context, which feeds the quadrature decoder.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include <zephyr/drivers/gpio.h>

#include <cerrno>

#include "ports/zephyr-vl/common-hal/microcontroller/zephyr_error.h"
#include "shared-module/rotaryio/softencoder.h"

// Ties a GPIO callback to its encoder, so that one handler can serve both pins of every encoder.
// Construction configures the pins, registers a callback for each, turns on their edge interrupts
// and gives the decoder its starting state. From then on each edge makes the handler sample both
// pins and pass the pair to the decoder, whose position the accessors read and write directly. A
// null pin_a marks an encoder as deinitialised, and both the handler and deinit check it.
struct rotaryio_incrementalencoder_gpio_callback_t {
    // Must stay the first member: the handler receives a pointer to this field and casts it to the
    // enclosing struct.
    gpio_callback callback;
    rotaryio_incrementalencoder_obj_t *encoder;
};

struct rotaryio_incrementalencoder_obj_t {
    ol_obj_base_t base;
    const mcu_pin_obj_t *pin_a;  // null once deinitialised
    const mcu_pin_obj_t *pin_b;
    rotaryio_incrementalencoder_gpio_callback_t callback_a;
    rotaryio_incrementalencoder_gpio_callback_t callback_b;
    shared_module_softencoder_t decoder;
};

constexpr size_t rotaryio_incrementalencoder_obj_size = sizeof(rotaryio_incrementalencoder_obj_t);

// Runs in interrupt context for an edge on either pin. The pins are both read afresh, since the
// decoder needs the pair and not which one changed.
static void incrementalencoder_gpio_callback(const device *, gpio_callback *cb, gpio_port_pins_t) {
    rotaryio_incrementalencoder_obj_t *self =
        reinterpret_cast<rotaryio_incrementalencoder_gpio_callback_t *>(cb)->encoder;
    if (self == nullptr || self->pin_a == nullptr) {
        return;
    }
    int a = gpio_pin_get(self->pin_a->port, self->pin_a->number);
    int b = gpio_pin_get(self->pin_b->port, self->pin_b->number);
    // A negative value is a read error; that sample is dropped so that it cannot pass for a pin
    // level.
    if (a >= 0 && b >= 0) {
        // Pin A goes to bit 1 and pin B to bit 0: A high with B low gives 2. The starting state in
        // construct uses the same layout.
        shared_module_softencoder_state_update(&self->decoder, static_cast<uint8_t>((a << 1) | b));
    }
}

// Undoes a partial construction, then raises. Construct relies on this not returning, so err must
// not be zero, for which raise_zephyr_error would return.
static void fail(rotaryio_incrementalencoder_obj_t *self, int err) {
    common_hal_rotaryio_incrementalencoder_deinit(self);
    raise_zephyr_error(err);
}

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    // The pins are stored before anything can fail, because deinit, called through fail, finds
    // them here and would return at once on a null pin_a.
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->decoder.divisor = 4;
    if (!device_is_ready(pin_a->port) || !device_is_ready(pin_b->port)) {
        fail(self, -ENODEV);
    }
    int err = gpio_pin_configure(pin_a->port, pin_a->number, GPIO_INPUT | GPIO_PULL_UP);
    if (err == 0) {
        err = gpio_pin_configure(pin_b->port, pin_b->number, GPIO_INPUT | GPIO_PULL_UP);
    }
    if (err != 0) {
        fail(self, err);
    }
    // The mask selects the pin within its port: pin 7 gives 0x80.
    gpio_init_callback(&self->callback_a.callback, incrementalencoder_gpio_callback, 1u << pin_a->number);
    // Filled in before the callback is registered, as the handler reaches the encoder through it.
    self->callback_a.encoder = self;
    if ((err = gpio_add_callback(pin_a->port, &self->callback_a.callback)) != 0) {
        fail(self, err);
    }
    gpio_init_callback(&self->callback_b.callback, incrementalencoder_gpio_callback, 1u << pin_b->number);
    self->callback_b.encoder = self;
    if ((err = gpio_add_callback(pin_b->port, &self->callback_b.callback)) != 0) {
        fail(self, err);
    }
    if ((err = gpio_pin_interrupt_configure(pin_a->port, pin_a->number, GPIO_INT_EDGE_BOTH)) != 0 ||
        (err = gpio_pin_interrupt_configure(pin_b->port, pin_b->number, GPIO_INT_EDGE_BOTH)) != 0) {
        fail(self, err);
    }
    int a = gpio_pin_get(pin_a->port, pin_a->number);
    int b = gpio_pin_get(pin_b->port, pin_b->number);
    // Starting from the real levels keeps the first edge from being compared with an invented
    // state. With both contacts open the pull-ups give 3; a failed read counts as low.
    shared_module_softencoder_state_init(&self->decoder, static_cast<uint8_t>(((a > 0) << 1) | (b > 0)));
    common_hal_mcu_pin_claim(pin_a);
    common_hal_mcu_pin_claim(pin_b);
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

// Calling it again does nothing. Results are ignored, so it also serves a construction that
// stopped before both callbacks were added.
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (self->pin_a == nullptr) {
        return;
    }
    // Interrupts go off before the callbacks are removed, and the pins are cleared last because
    // the calls above still need their port and number.
    gpio_pin_interrupt_configure(self->pin_a->port, self->pin_a->number, GPIO_INT_DISABLE);
    gpio_pin_interrupt_configure(self->pin_b->port, self->pin_b->number, GPIO_INT_DISABLE);
    gpio_remove_callback(self->pin_a->port, &self->callback_a.callback);
    gpio_remove_callback(self->pin_b->port, &self->callback_b.callback);
    common_hal_reset_pin(self->pin_a);
    common_hal_reset_pin(self->pin_b);
    self->pin_a = nullptr;
    self->pin_b = nullptr;
}

int32_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->decoder.position;
}
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, int32_t position) {
    self->decoder.position = position;
}
int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->decoder.divisor;
}
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor) {
    self->decoder.divisor = divisor;
}
