// An SD card on a shared SPI bus in the card's SPI mode: start-up, size and
// 512-byte block reads and writes. Portable: it reaches the bus only through
// the SPI core and its chip select through the DigitalInOut protocol.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/misc.h"
#include "shared-bindings/busio/SPI.h"

struct sdcardio_sdcard_obj_t {
    ol_obj_base_t base;
    busio_spi_obj_t *bus;  // null once deinitialised
    ol_obj_t cs;           // the chip-select DigitalInOut
    int cdv;               // a command's address is block * cdv
    int baudrate;
    uint32_t sectors;
    uint32_t next_block;
    bool in_cmd25;
    bool persistent_mount;
    bool own_cs;
};

// Null on success, else the start-up's message (the caller raises).
ol_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ol_obj_t cs,
                                              int baudrate, bool persistent_mount);
void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ol_obj_t cs,
                                          int baudrate);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
int common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ol_buffer_info_t *buf);
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ol_buffer_info_t *buf);
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);
// The native functions of the FAT binding: 0, a negative errno, or (reads)
// a positive card status.
int sdcardio_sdcard_readblocks(ol_obj_t self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
int sdcardio_sdcard_writeblocks(ol_obj_t self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
bool sdcardio_sdcard_ioctl(ol_obj_t self, uint32_t cmd, uint32_t arg, uint32_t *out);
