// nvm.ByteArray: the board's non-volatile memory as a fixed-size byte array.
#pragma once

#include <cstdint>

#include "py/obj.h"

struct nvm_bytearray_obj_t {
    ol_obj_base_t base;
};
extern const ol_obj_type_t nvm_bytearray_type;
extern const nvm_bytearray_obj_t common_hal_mcu_nvm_obj;

// Port layer: length 0 when the memory cannot be reached.
uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *self);
void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, uint32_t len,
                                        uint8_t *values);
bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, const uint8_t *values,
                                        uint32_t len);
