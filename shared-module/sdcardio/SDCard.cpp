// The SD card's SPI-mode protocol: CRC7-framed commands, R1 responses, data
// tokens, a multi-block write that stays open across calls on consecutive
// blocks, and the start-up that tells version 1, standard- and
// high-capacity cards apart. Every operation is one bus transaction.
#include "shared-module/sdcardio/SDCard.h"

#include <cerrno>
#include <cstring>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr int BLOCK = 512;
// These limits are in milliseconds and apply to one wait each, so an operation made of several
// waits can take longer than any one of them.
constexpr int CMD_TIMEOUT_MS = 500;
constexpr int READY_TIMEOUT_MS = 300;
constexpr uint8_t TOKEN_DATA = 0xfe;
constexpr uint8_t TOKEN_CMD25 = 0xfc;
constexpr uint8_t TOKEN_STOP = 0xfd;

// On true the caller holds the bus lock with the card selected, and must end with
// extraclock_and_unlock_bus on every path. On false nothing is held, so the caller just returns.
bool lock_and_configure_bus(sdcardio_sdcard_obj_t *self) {
    // The deinitialised test comes first so that the lock is never tried on a null bus.
    if (common_hal_sdcardio_sdcard_deinited(self) || !common_hal_busio_spi_wait_for_lock(self->bus, 250)) {
        return false;
    }
    // Outside a run no program owns the card: the bus is refused.
    if (!gc_alloc_possible() && !self->persistent_mount) {
        // The lock was already taken above, so a refusal has to give it back or the bus would stay
        // blocked for its other users.
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    // The bus is shared, so speed and mode are set again for each transaction, and before chip
    // select falls. The rate is the slow start-up one until construction has finished.
    common_hal_busio_spi_configure(self->bus, static_cast<uint32_t>(self->baudrate), 0, 0, 8);
    digitalinout_set_value(self->cs, false);
    return true;
}

void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t *self) {
    // A card lets go of its data output only on a clock that follows deselection. The extra byte
    // supplies those clocks, and it must go out before the unlock, while no other device can be
    // using the bus.
    digitalinout_set_value(self->cs, true);
    uint8_t ff = 0xff;
    common_hal_busio_spi_write(self->bus, &ff, 1);
    common_hal_busio_spi_unlock(self->bus);
}

// Bitwise CRC with polynomial x^7 + x^3 + 1, most significant bit first. Bit 7 of the working byte
// only carries the bit being shifted out, hence the final mask. The bytes 40 00 00 00 00 give
// 0x4a.
uint8_t crc7(const uint8_t *p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            crc = static_cast<uint8_t>(crc << 1);
            if (((p[i] >> bit) & 1) ^ ((crc >> 7) & 1)) {
                crc ^= 0x09;
            }
        }
    }
    return crc & 0x7f;
}

// Clocks out 0xff and reads one byte at a time until the masked byte equals response or, with
// not_match, differs from it. Returns the whole unmasked byte, so callers can look at its other
// bits, or -1 once the time is up.
int wait_for_masked_response(sdcardio_sdcard_obj_t *self, uint8_t mask, uint8_t response, bool not_match,
                             int timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + static_cast<uint64_t>(timeout_ms);
    while (supervisor_ticks_ms64() < deadline) {
        uint8_t b;
        common_hal_busio_spi_read(self->bus, &b, 1, 0xff);
        if (((b & mask) == response) != not_match) {
            return b;
        }
    }
    return -1;
}

// A busy card holds its data line low, so a full 0xff byte means it can take a command or a block.
bool wait_for_ready(sdcardio_sdcard_obj_t *self) {
    return wait_for_masked_response(self, 0xff, 0xff, false, READY_TIMEOUT_MS) != -1;
}

bool wait_for_response(sdcardio_sdcard_obj_t *self, uint8_t response) {
    return wait_for_masked_response(self, 0xff, response, false, CMD_TIMEOUT_MS) != -1;
}

// The flag drops before the stop token is sent, so even a failed stop is not tried again by the
// next command. The 0x00 awaited here shows that the card has become busy; the end of that busy
// time is left to the next wait_for_ready.
int exit_cmd25(sdcardio_sdcard_obj_t *self) {
    self->in_cmd25 = false;
    uint8_t stop[2] = {TOKEN_STOP, 0xff};
    common_hal_busio_spi_write(self->bus, stop, 2);
    return wait_for_response(self, 0x00) ? 0 : -EIO;
}

// Returns the R1 byte (0 or a positive status) or a negative errno. With a response_buf the bytes
// after R1 are read whatever R1 says, so callers must check the status before trusting the buffer.
// data_block means that those bytes come behind a data token and are followed by a CRC.
int cmd(sdcardio_sdcard_obj_t *self, uint8_t command, uint32_t arg, uint8_t *response_buf, size_t response_len,
        bool data_block, bool wait) {
    // During an open multi-block write the card expects data tokens, so the write is closed before
    // any command goes out.
    if (self->in_cmd25 && exit_cmd25(self) != 0) {
        return -EIO;
    }
    uint8_t frame[6] = {static_cast<uint8_t>(0x40 | command), static_cast<uint8_t>(arg >> 24),
                        static_cast<uint8_t>(arg >> 16), static_cast<uint8_t>(arg >> 8), static_cast<uint8_t>(arg),
                        0};
    // The CRC fills the upper seven bits and the lowest bit is the end bit, always 1. For command
    // 0 with argument 0 the CRC 0x4a becomes 0x95.
    frame[5] = static_cast<uint8_t>(crc7(frame, 5) << 1 | 1);
    // Two callers pass wait as false: command 0, whose caller does its own waiting, and command
    // 12, which interrupts a card that is still sending data.
    if (wait && !wait_for_ready(self)) {
        return -ETIMEDOUT;
    }
    common_hal_busio_spi_write(self->bus, frame, sizeof frame);
    // R1 has its top bit clear while an idle line reads 0xff, so 0xff bytes are skipped and 0x00
    // or 0x01 ends the wait.
    int r1 = wait_for_masked_response(self, 0x80, 0x00, false, CMD_TIMEOUT_MS);
    if (r1 == -1) {
        return -EIO;
    }
    if (response_buf == nullptr) {
        return r1;
    }
    if (data_block && !wait_for_response(self, TOKEN_DATA)) {
        return -EIO;
    }
    if (!common_hal_busio_spi_read(self->bus, response_buf, response_len, 0xff)) {
        return -EIO;
    }
    // The block's CRC is not checked, but its two bytes must be clocked out so that they are not
    // taken for the start of the next reply.
    if (data_block) {
        uint8_t crc[2];
        if (!common_hal_busio_spi_read(self->bus, crc, 2, 0xff)) {
            return -EIO;
        }
    }
    return r1;
}

ol_rom_error_text_t init_card_v1(sdcardio_sdcard_obj_t *self) {
    uint64_t deadline = supervisor_ticks_ms64() + CMD_TIMEOUT_MS;
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline) {
            return OL_ERROR_TEXT("timeout waiting for v1 card");
        }
        // Command 55 marks the next command as an application command, so the pair is repeated in
        // full each round. Its own result is not needed: only a 0 from command 41, meaning the
        // card has left the idle state, ends the loop.
        cmd(self, 55, 0, nullptr, 0, false, true);
        if (cmd(self, 41, 0, nullptr, 0, false, true) == 0) {
            return nullptr;
        }
    }
}

ol_rom_error_text_t init_card_v2(sdcardio_sdcard_obj_t *self) {
    uint64_t deadline = supervisor_ticks_ms64() + CMD_TIMEOUT_MS;
    uint8_t ocr[4];
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline) {
            return OL_ERROR_TEXT("timeout waiting for v2 card");
        }
        ol_hal_delay_ms(50);
        cmd(self, 58, 0, ocr, sizeof ocr, false, true);
        cmd(self, 55, 0, nullptr, 0, false, true);
        // The argument bit tells the card that the host can handle high-capacity cards.
        if (cmd(self, 41, 0x40000000, nullptr, 0, false, true) == 0) {
            break;
        }
    }
    // The capacity bit is valid only once the card has finished powering up, so the register is
    // read again after the loop. When it is set the card addresses whole blocks: block 8 is sent
    // as 8 instead of 8 * 512 = 4096.
    cmd(self, 58, 0, ocr, sizeof ocr, false, true);
    if (ocr[0] & 0x40) {
        self->cdv = 1;
    }
    return nullptr;
}

ol_rom_error_text_t init_card(sdcardio_sdcard_obj_t *self) {
    // A card needs at least 74 clocks with chip select high before its first command; ten bytes
    // give 80. The select that lock_and_configure_bus made is therefore undone first and restored
    // afterwards.
    digitalinout_set_value(self->cs, true);
    uint8_t ones[10];
    std::memset(ones, 0xff, sizeof ones);
    common_hal_busio_spi_write(self->bus, ones, sizeof ones);
    digitalinout_set_value(self->cs, false);
    bool idle = false;
    for (int i = 0; i < 5 && !idle; i++) {
        // The result is ignored on purpose of the retry: command 0 is sent even if the line never
        // read 0xff, and only its 0x01 (idle) reply counts.
        wait_for_ready(self);
        idle = cmd(self, 0, 0, nullptr, 0, false, false) == 0x01;
    }
    if (!idle) {
        return OL_ERROR_TEXT("no SD card");
    }
    uint8_t rb7[4];
    // Version 1 cards do not know command 8 and answer 0x05, idle plus illegal command; version 2
    // cards answer 0x01.
    int response = cmd(self, 8, 0x1aa, rb7, sizeof rb7, false, true);
    ol_rom_error_text_t err;
    if (response == 0x01) {
        err = init_card_v2(self);
    } else if (response == 0x05) {
        err = init_card_v1(self);
    } else {
        return OL_ERROR_TEXT("couldn't determine SD card version");
    }
    if (err != nullptr) {
        return err;
    }
    uint8_t csd[16];
    if (cmd(self, 9, 0, csd, sizeof csd, true, true) != 0) {
        return OL_ERROR_TEXT("no response from SD card");
    }
    int version = csd[0] >> 6;
    if (version == 1) {
        self->sectors = ((static_cast<uint32_t>(csd[8]) << 8 | csd[9]) + 1) * 1024;
    } else if (version == 0) {
        // In this layout the size is a product of three fields. With a block length code of 10, a
        // multiplier code of 7 and a size field of 4095, it is 1024 / 512 * 512 * 4096 = 4194304
        // sectors, or 2 GiB.
        uint32_t block_length = 1u << (csd[5] & 0x0f);
        uint32_t mult = 1u << ((((csd[9] & 0x03) << 1) | (csd[10] >> 7)) + 2);
        uint32_t size = ((csd[6] & 0x03u) << 10) | (static_cast<uint32_t>(csd[7]) << 2) | (csd[8] >> 6);
        self->sectors = block_length / 512 * mult * (size + 1);
    } else {
        return OL_ERROR_TEXT("SD card CSD format not supported");
    }
    // A card may report another native block length, such as 1024, while all transfers here are
    // BLOCK bytes long.
    if (cmd(self, 16, 512, nullptr, 0, false, true) != 0) {
        return OL_ERROR_TEXT("can't set 512 block size");
    }
    return nullptr;
}

// Only a chip select that this object created is shut down and freed; one passed in by the program
// stays usable. Setting cs to none makes a second call harmless.
void release_cs(sdcardio_sdcard_obj_t *self) {
    if (self->own_cs && self->cs != OL_OBJ_NULL && self->cs != ol_const_none) {
        digitalinout_deinit(self->cs);
        void *cs = ol_obj_to_ptr<void>(self->cs);
        // The object goes back to the heap it came from: a size of 0 from the collector means that
        // it is not a collector block.
        if (gc_alloc_possible() && gc_nbytes(cs) != 0) {
            gc_free(cs);
        } else {
            port_free(cs);
        }
    }
    self->cs = ol_const_none;
    self->own_cs = false;
}

// Returns 0, a negative errno or a positive card status. One block uses command 17; any other
// count uses command 18, which streams blocks until command 12 stops it.
int readblocks(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (!lock_and_configure_bus(self)) {
        return -ETIMEDOUT;
    }
    uint32_t address = start_block * static_cast<uint32_t>(self->cdv);
    int r;
    if (nblocks == 1) {
        r = cmd(self, 17, address, buf, BLOCK, true, true);
    } else {
        r = cmd(self, 18, address, nullptr, 0, false, true);
        if (r >= 0) {
            for (uint32_t i = 0; i < nblocks; i++) {
                if (!wait_for_response(self, TOKEN_DATA)) {
                    r = -EIO;
                    break;
                }
                uint8_t crc[2];
                common_hal_busio_spi_read(self->bus, buf, BLOCK, 0xff);
                common_hal_busio_spi_read(self->bus, crc, 2, 0xff);
                buf += BLOCK;
            }
            // The stop is sent even after a failed block, since the card would otherwise go on
            // streaming.
            int status = cmd(self, 12, 0, nullptr, 0, false, false);
            // The first byte that looks like a reply may be a remnant of the data stream. Reading
            // goes on until 0x00 or a byte with the top bit set: 0x3f followed by 0x00 ends as
            // status 0.
            while (status != 0) {
                uint8_t b;
                common_hal_busio_spi_read(self->bus, &b, 1, 0xff);
                if (b & 0x80) {
                    break;
                }
                status = b;
            }
            // An error from the block loop outranks the status of the stop command.
            if (r >= 0) {
                r = status;
            }
        }
    }
    extraclock_and_unlock_bus(self);
    return r < 0 ? r : (r > 0 ? r : 0);
}

int writeblocks(sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (!lock_and_configure_bus(self)) {
        return -ETIMEDOUT;
    }
    // After blocks 10 to 13 next_block is 14, so a call starting at 14 sends its data with no new
    // command. A call starting at 20 goes through cmd, which first closes the open write.
    if (!self->in_cmd25 || start_block != self->next_block) {
        int r = cmd(self, 25, start_block * static_cast<uint32_t>(self->cdv), nullptr, 0, false, true);
        if (r < 0) {
            extraclock_and_unlock_bus(self);
            return r;
        }
        self->in_cmd25 = true;
    }
    self->next_block = start_block;
    int result = 0;
    for (uint32_t i = 0; i < nblocks && result == 0; i++) {
        if (!wait_for_ready(self)) {
            result = -ETIMEDOUT;
            break;
        }
        uint8_t token = TOKEN_CMD25;
        // Placeholder CRC bytes: in SPI mode a card ignores the data CRC unless checking has been
        // switched on, which this driver does not do.
        uint8_t crc[2] = {0xff, 0xff};
        common_hal_busio_spi_write(self->bus, &token, 1);
        common_hal_busio_spi_write(self->bus, buf, BLOCK);
        common_hal_busio_spi_write(self->bus, crc, 2);
        // A card that sends no data response did not take the block (it may
        // have gone): a failure, not a silent success.
        int response = wait_for_masked_response(self, 0x11, 0x01, false, CMD_TIMEOUT_MS);
        // The low five bits carry the verdict and the upper three are undefined. 0xe5 gives 0x05,
        // accepted; 0xeb gives 0x0b, a CRC error.
        if (response == -1 || (response & 0x1f) != 0x05) {
            result = -EIO;
            break;
        }
        // The card holds the line at 0x00 while it programs the block, so here the wait is for any
        // other byte.
        if (wait_for_masked_response(self, 0xff, 0x00, true, CMD_TIMEOUT_MS) == -1) {
            result = -EIO;
            break;
        }
        buf += BLOCK;
        // Advances only past blocks the card has accepted, since the next call compares its start
        // with this.
        self->next_block++;
    }
    if (result != 0) {
        self->in_cmd25 = false;
    }
    extraclock_and_unlock_bus(self);
    return result;
}

}  // namespace

ol_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ol_obj_t cs,
                                              int baudrate, bool persistent_mount) {
    self->bus = bus;
    self->persistent_mount = persistent_mount;
    // The chip select must live as long as the card object, so a card outside the collected heap
    // gets its chip select from the port heap too.
    bool port_allocation = !gc_alloc_possible() || gc_nbytes(self) == 0;
    self->cs = digitalinout_protocol_from_pin(cs, OL_QSTR_cs, false, port_allocation, &self->own_cs);
    digitalinout_switch_to_output(self->cs, true, DRIVE_MODE_PUSH_PULL);
    // Byte addressing is the default; init_card_v2 changes it to 1 for block-addressed cards.
    self->cdv = 512;
    // Cards must be started at 400 kHz or less; the caller's rate is stored only after init_card
    // succeeds.
    self->baudrate = 250000;
    // Zero also serves as a signal: if the bus cannot be locked, null is returned with sectors
    // still 0, which the raising constructor turns into EAGAIN.
    self->sectors = 0;
    self->in_cmd25 = false;
    if (!lock_and_configure_bus(self)) {
        return nullptr;  // the caller raises EAGAIN (see below)
    }
    ol_rom_error_text_t err = init_card(self);
    extraclock_and_unlock_bus(self);
    if (err != nullptr) {
        // This comes after the unlock, which still needs the pin to deselect the card.
        release_cs(self);
        // A card whose start-up failed counts as deinitialised, so that its
        // finaliser touches nothing.
        self->bus = nullptr;
        return err;
    }
    self->baudrate = baudrate;
    return nullptr;
}

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ol_obj_t cs,
                                          int baudrate) {
    ol_rom_error_text_t err = sdcardio_sdcard_construct(self, bus, cs, baudrate, false);
    if (err != nullptr) {
        ol_raise_OSError_msg(err);
    }
    if (self->sectors == 0) {
        // No transaction could start.
        release_cs(self);
        self->bus = nullptr;
        ol_raise_OSError(EAGAIN);
    }
}

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) {
    return self->bus == nullptr || common_hal_busio_spi_deinited(self->bus);
}

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!lock_and_configure_bus(self)) {
        return -ETIMEDOUT;
    }
    int r = self->in_cmd25 ? exit_cmd25(self) : 0;
    extraclock_and_unlock_bus(self);
    return r;
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (self->bus == nullptr) {
        return;
    }
    // Closing an open write needs both the bus and the chip select, so it comes before either is
    // given up. Its result is ignored, and the object is released regardless.
    common_hal_sdcardio_sdcard_sync(self);
    self->bus = nullptr;
    release_cs(self);
}

int common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) { return static_cast<int>(self->sectors); }

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ol_buffer_info_t *buf) {
    // Only whole blocks can be transferred: 1024 bytes make two blocks, 700 bytes raise.
    if (buf->len % BLOCK != 0) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Buffer must be a multiple of %d bytes"), BLOCK);
    }
    return readblocks(self, static_cast<uint8_t *>(buf->buf), start_block, static_cast<uint32_t>(buf->len / BLOCK));
}

int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ol_buffer_info_t *buf) {
    if (buf->len % BLOCK != 0) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Buffer must be a multiple of %d bytes"), BLOCK);
    }
    return writeblocks(self, static_cast<const uint8_t *>(buf->buf), start_block,
                       static_cast<uint32_t>(buf->len / BLOCK));
}

int sdcardio_sdcard_readblocks(ol_obj_t self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    return readblocks(ol_obj_to_ptr<sdcardio_sdcard_obj_t>(self), buf, start_block, nblocks);
}

int sdcardio_sdcard_writeblocks(ol_obj_t self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    return writeblocks(ol_obj_to_ptr<sdcardio_sdcard_obj_t>(self), buf, start_block, nblocks);
}

// The block-device control call of the filesystem layer: false means failure or an unknown
// request, and the answer goes to out, which is 0 unless a request sets it.
bool sdcardio_sdcard_ioctl(ol_obj_t self_in, uint32_t cmd_, uint32_t, uint32_t *out) {
    sdcardio_sdcard_obj_t *self = ol_obj_to_ptr<sdcardio_sdcard_obj_t>(self_in);
    *out = 0;
    switch (cmd_) {
        // Both requests come down to closing an open multi-block write, as no data is buffered
        // here.
        case 2:
        case 3: return common_hal_sdcardio_sdcard_sync(self) == 0;
        case 4:
            if (common_hal_sdcardio_sdcard_deinited(self)) {
                return false;
            }
            *out = self->sectors;
            return true;
        case 5: *out = BLOCK; return true;
        default: return false;
    }
}
