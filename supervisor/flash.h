// The internal flash drive's block device: the port's 512-byte blocks over the
// flash partition (with the RAM page cache), and the shared layer that adds
// the emulated boot record as block 0 and binds it all to a VfsFat.
#pragma once

#include <cstdint>

struct fs_user_mount_t;

// Port layer, blocks relative to the partition.
void supervisor_flash_init();
// Writes back, frees the row flags and closes the partition (for tests that
// start the device afresh).
void supervisor_flash_deinit();
uint32_t supervisor_flash_get_block_size();
uint32_t supervisor_flash_get_block_count();
// 0 on success, 1 on failure.
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Writes back the current page and keeps the RAM cache.
void port_internal_flash_flush();
// Writes back and frees the RAM cache.
void supervisor_flash_release_cache();

// Shared layer, blocks as FatFs and the USB host see them (block 0 = boot record).
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);
int flash_read_blocks(void *self, uint8_t *dest, uint32_t block, uint32_t num_blocks);
int flash_write_blocks(void *self, uint8_t *src, uint32_t block, uint32_t num_blocks);
bool flash_ioctl(void *self, uint32_t cmd, uint32_t arg, uint32_t *out);
// Writes back the cache and ends the dirty period.
void supervisor_flash_flush();
// A write happened since the last flush; while true the 1 ms tick is held.
bool supervisor_flash_dirty();
