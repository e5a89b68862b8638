// Nested interrupt masking: the outermost disable holds every interrupt off
// until the matching enable. An enable without a disable is a fault.
#pragma once

void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
