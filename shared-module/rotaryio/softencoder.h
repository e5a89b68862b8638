// The quadrature decoder of a rotary encoder: two pin levels in, a position
// out. Updated from the pin-change interrupt, read by the interpreter.
#pragma once

#include <cstdint>

struct shared_module_softencoder_t {
    uint8_t state;      // bit 1: level of A, bit 0: level of B
    int8_t sub_count;   // transitions since the last detent
    int8_t divisor;     // transitions per counted step
    volatile int32_t position;  // one aligned word, written from the interrupt too
};

void shared_module_softencoder_state_init(shared_module_softencoder_t *self, uint8_t quiescent_state);
void shared_module_softencoder_state_update(shared_module_softencoder_t *self, uint8_t new_state);
