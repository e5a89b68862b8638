// Quadrature decoding by table: each (old, new) state pair moves the
// sub-count by one step either way, or not at all for no change and for an
// impossible jump in which both pins changed.
#include "shared-module/rotaryio/softencoder.h"

namespace {
constexpr int8_t transitions[16] = {
    0,  -1, +1, 0,   // from 0
    +1, 0,  0,  -1,  // from 1
    -1, 0,  0,  +1,  // from 2
    0,  +1, -1, 0,   // from 3
};
}  // namespace

void shared_module_softencoder_state_init(shared_module_softencoder_t *self, uint8_t quiescent_state) {
    self->state = quiescent_state & 3;
    self->sub_count = 0;
    self->position = 0;
}

void shared_module_softencoder_state_update(shared_module_softencoder_t *self, uint8_t new_state) {
    new_state &= 3;
    int8_t change = transitions[(self->state << 2) | new_state];
    self->state = new_state;
    self->sub_count = static_cast<int8_t>(self->sub_count + change);
    if (self->sub_count >= self->divisor) {
        self->position = self->position + 1;
        self->sub_count = 0;
    } else if (self->sub_count <= -self->divisor) {
        self->position = self->position - 1;
        self->sub_count = 0;
    }
}
