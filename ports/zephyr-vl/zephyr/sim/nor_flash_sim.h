// The board's 4 MiB NOR flash as a test or the runner drives it: its backing
// (a file that persists, or memory), its wear counters, and injected faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t SIM_FLASH_SIZE = 4 * 1024 * 1024;
constexpr size_t SIM_FLASH_PAGE_SIZE = 4096;
constexpr uint8_t SIM_FLASH_ERASE_VALUE = 0xFF;

// Backs the flash with a file, created erased when missing; a file of another
// size is refused with a message. The file is the flash: what is programmed
// is in it at once, as it would survive a power cut.
bool sim_flash_attach_file(const char *path, std::string *error);
// Backs the flash with fresh erased memory.
void sim_flash_attach_memory();
// Detaches; the flash device then reports itself not ready.
void sim_flash_detach();
bool sim_flash_attached();
// The whole image, for tests to inspect.
const uint8_t *sim_flash_image();

struct sim_flash_counters_t {
    uint32_t page_erases;
    uint32_t erase_calls;
    uint32_t program_calls;
    uint64_t programmed_bytes;
    uint32_t read_calls;
};
sim_flash_counters_t sim_flash_counters();
uint32_t sim_flash_page_erases(uint32_t page_index);
void sim_flash_reset_counters();

enum sim_flash_op_t { SIM_FLASH_PROGRAM, SIM_FLASH_ERASE };
// The nth program or erase from now (1: the next) fails with -EIO and
// changes nothing.
void sim_flash_fail_nth(sim_flash_op_t op, uint32_t n);
// Every program (or erase) from now fails with -EIO: a worn-out flash.
void sim_flash_fail_all(sim_flash_op_t op);
// Power is cut during the nth program or erase from now: that operation does
// half its work (half the bytes programmed; the pages before the middle
// erased and the middle page half erased), every later one fails with -EIO,
// and the power-cut handler runs (the board runner ends the process there).
void sim_flash_cut_power_at(sim_flash_op_t op, uint32_t n);
bool sim_flash_power_is_cut();
void sim_flash_set_power_cut_handler(void (*handler)());
// Called after each program and erase (also the one power is cut in) with
// its flash offset and length; null stops the trace.
typedef void (*sim_flash_trace_t)(sim_flash_op_t op, uint32_t offset, uint32_t len);
void sim_flash_set_trace(sim_flash_trace_t trace);
// Clears pending faults and restores power.
void sim_flash_clear_faults();
