// The board's NOR flash: 4 MiB in 4096-byte pages. Programming can only clear
// bits (new = old AND data), erasing sets whole aligned pages to 0xFF. The
// image is a shared mapping of the flash file, so it persists as written.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <zephyr/drivers/flash.h>
#include <zephyr/sys/printk.h>

#include "sim/nor_flash_sim.h"

namespace {

// Emulates a flash controller over a byte array that is either a shared file mapping or heap
// memory. Reads, programs and erases first require an attached image with power, then a valid
// range; programs and erases next consult an armed fault before they touch bytes. They share one
// flash object under its mutex, and the trace and power-cut callbacks run after that lock is
// dropped, so they may call back into the driver. Once power is cut, these operations return -EIO
// until a new attach or sim_flash_clear_faults.
constexpr uint32_t PAGE_COUNT = SIM_FLASH_SIZE / SIM_FLASH_PAGE_SIZE;

struct fault_t {
    // Operations left, counting the one that fails: 3 lets two succeed and hits the third. It then
    // rests at 0, so the fault fires once.
    uint32_t countdown;  // 0: none
    bool cut_power;
    bool worn_out = false;  // every operation of the kind fails
};

struct nor_flash_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Owned here; null means detached. The mapped flag tells whether to unmap it or delete[] it.
    uint8_t *image = nullptr;
    bool mapped = false;
    sim_flash_counters_t counters{};
    uint32_t page_erases[PAGE_COUNT]{};
    // Indexed directly by sim_flash_op_t, so the program and erase values must stay below 2.
    fault_t faults[2]{};
    bool power_cut = false;
    void (*power_cut_handler)() = nullptr;
    sim_flash_trace_t trace = nullptr;
};
nor_flash_t flash;

// The mutex is not recursive, so helpers such as release_image, next_fault and cut_power expect
// the lock to be held and never take it themselves.
struct guard_t {
    guard_t() { pthread_mutex_lock(&flash.mutex); }
    ~guard_t() { pthread_mutex_unlock(&flash.mutex); }
};

// Picks the way to free by the mapped flag, so callers must change image and mapped only after
// this returns.
void release_image() {
    if (flash.image == nullptr) {
        return;
    }
    if (flash.mapped) {
        msync(flash.image, SIM_FLASH_SIZE, MS_SYNC);
        munmap(flash.image, SIM_FLASH_SIZE);
    } else {
        delete[] flash.image;
    }
    flash.image = nullptr;
}

// What the next operation of this kind meets: 0 nothing, 1 a failure, 2 a
// power cut.
int next_fault(sim_flash_op_t op) {
    fault_t &f = flash.faults[op];
    if (f.worn_out) {
        return 1;
    }
    // The zero test comes first so that an unarmed countdown is not decremented and wrapped to a
    // huge value.
    if (f.countdown == 0 || --f.countdown != 0) {
        return 0;
    }
    return f.cut_power ? 2 : 1;
}

void cut_power() {
    flash.power_cut = true;
    printk("flash: power cut\n");
    if (flash.mapped) {
        // Waits for the write-back, so the half-done operation is in the file before the power-cut
        // handler runs.
        msync(flash.image, SIM_FLASH_SIZE, MS_SYNC);
    }
}

bool in_range(off_t offset, size_t len) {
    // Subtracting from the size avoids the overflow that offset + len could have; the middle test
    // keeps the difference from going negative. An offset equal to the size passes with a length
    // of 0.
    return offset >= 0 && static_cast<size_t>(offset) <= SIM_FLASH_SIZE && len <= SIM_FLASH_SIZE - offset;
}

bool flash_ready(const device *) {
    guard_t g;
    return flash.image != nullptr && !flash.power_cut;
}

// A write block size of 1 matches flash_write, which has no alignment check.
const flash_parameters parameters = {1, SIM_FLASH_ERASE_VALUE};

void after_power_cut(bool cut) {
    if (cut && flash.power_cut_handler != nullptr) {
        flash.power_cut_handler();
    }
}

// Runs the trace and the power-cut handler outside the device lock.
void after_op(sim_flash_trace_t trace, sim_flash_op_t op, off_t offset, size_t len, bool cut) {
    if (trace != nullptr) {
        trace(op, static_cast<uint32_t>(offset), static_cast<uint32_t>(len));
    }
    after_power_cut(cut);
}



}  // namespace

// The board's flash controller.
extern const device sim_flash_device;
const device sim_flash_device = {"flash-controller@40000000", nullptr, nullptr, flash_ready};

int flash_read(const device *, off_t offset, void *data, size_t len) {
    guard_t g;
    if (flash.image == nullptr || flash.power_cut) {
        return -EIO;
    }
    if (!in_range(offset, len)) {
        return -EINVAL;
    }
    // Reads have neither a fault slot nor a trace call; only programs and erases do.
    flash.counters.read_calls++;
    std::memcpy(data, flash.image + offset, len);
    return 0;
}

int flash_write(const device *, off_t offset, const void *data, size_t len) {
    bool cut = false;
    sim_flash_trace_t trace;
    {
        guard_t g;
        if (flash.image == nullptr || flash.power_cut) {
            return -EIO;
        }
        if (!in_range(offset, len)) {
            return -EINVAL;
        }
        // Asked after the range check, so a refused call does not use up the countdown. A plain
        // failure leaves the image, counters and trace untouched.
        int fault = next_fault(SIM_FLASH_PROGRAM);
        if (fault == 1) {
            return -EIO;
        }
        // Copied under the lock because after_op runs without it.
        trace = flash.trace;
        // A power cut programs only the first half: of 5 bytes, 2 are written.
        size_t n = fault == 2 ? len / 2 : len;
        const uint8_t *src = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; i++) {
            // Old 0xF0 with data 0x3C leaves 0x30; data 0xFF changes nothing.
            flash.image[offset + i] &= src[i];
        }
        flash.counters.program_calls++;
        flash.counters.programmed_bytes += n;
        if (fault == 2) {
            cut_power();
            cut = true;
        }
    }
    // The trace gets the requested length even when a cut shortened the operation.
    after_op(trace, SIM_FLASH_PROGRAM, offset, len, cut);
    return cut ? -EIO : 0;
}

int flash_erase(const device *, off_t offset, size_t size) {
    bool cut = false;
    sim_flash_trace_t trace;
    {
        guard_t g;
        if (flash.image == nullptr || flash.power_cut) {
            return -EIO;
        }
        if (!in_range(offset, size) || offset % SIM_FLASH_PAGE_SIZE != 0 || size % SIM_FLASH_PAGE_SIZE != 0) {
            return -EINVAL;
        }
        int fault = next_fault(SIM_FLASH_ERASE);
        if (fault == 1) {
            return -EIO;
        }
        trace = flash.trace;
        size_t pages = size / SIM_FLASH_PAGE_SIZE;
        // A cut stops in the middle of a page: for 4 pages, 2 * 4096 + 2048 = 10240 bytes are
        // erased, two pages and half of the third.
        size_t bytes = fault == 2 ? pages / 2 * SIM_FLASH_PAGE_SIZE + SIM_FLASH_PAGE_SIZE / 2 : size;
        std::memset(flash.image + offset, SIM_FLASH_ERASE_VALUE, bytes);
        flash.counters.erase_calls++;
        // Rounds up, so a half-erased page counts as worn too: 10240 bytes add 3 page erases.
        for (size_t p = 0; p * SIM_FLASH_PAGE_SIZE < bytes; p++) {
            flash.page_erases[offset / SIM_FLASH_PAGE_SIZE + p]++;
            flash.counters.page_erases++;
        }
        if (fault == 2) {
            cut_power();
            cut = true;
        }
    }
    after_op(trace, SIM_FLASH_ERASE, offset, size, cut);
    return cut ? -EIO : 0;
}

const flash_parameters *flash_get_parameters(const device *) { return &parameters; }

int flash_get_page_info_by_offs(const device *, off_t offset, flash_pages_info *info) {
    // Unlike in_range, this refuses the end offset, which lies in no page. Offset 5000 gives index
    // 1, start 4096.
    if (offset < 0 || static_cast<size_t>(offset) >= SIM_FLASH_SIZE) {
        return -EINVAL;
    }
    info->index = static_cast<uint32_t>(offset / SIM_FLASH_PAGE_SIZE);
    info->start_offset = static_cast<off_t>(info->index * SIM_FLASH_PAGE_SIZE);
    info->size = SIM_FLASH_PAGE_SIZE;
    return 0;
}

int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info) {
    // Checked before the multiplication, so a large index cannot wrap round to a valid offset.
    if (page_index >= PAGE_COUNT) {
        return -EINVAL;
    }
    return flash_get_page_info_by_offs(dev, static_cast<off_t>(page_index * SIM_FLASH_PAGE_SIZE), info);
}

size_t flash_get_page_count(const device *) { return PAGE_COUNT; }

// The new mapping is complete before the lock is taken, so a failed call fills in error and leaves
// the current image attached.
bool sim_flash_attach_file(const char *path, std::string *error) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::string("cannot open the flash file ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool fresh = fstat(fd, &st) == 0 && st.st_size == 0;
    if (fresh) {
        // A new flash is erased.
        static uint8_t erased[SIM_FLASH_PAGE_SIZE];
        std::memset(erased, SIM_FLASH_ERASE_VALUE, sizeof erased);
        for (size_t off = 0; off < SIM_FLASH_SIZE; off += sizeof erased) {
            if (pwrite(fd, erased, sizeof erased, static_cast<off_t>(off)) != static_cast<ssize_t>(sizeof erased)) {
                *error = std::string("cannot write the flash file ") + path + ": " + std::strerror(errno);
                close(fd);
                return false;
            }
        }
    } else if (st.st_size != static_cast<off_t>(SIM_FLASH_SIZE)) {
        *error = std::string("the flash file ") + path + " is " + std::to_string(st.st_size) +
                 " bytes; the board's flash is " + std::to_string(SIM_FLASH_SIZE);
        close(fd);
        return false;
    }
    void *map = mmap(nullptr, SIM_FLASH_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping keeps its own reference to the file, so the descriptor is no longer needed.
    close(fd);
    if (map == MAP_FAILED) {
        *error = std::string("cannot map the flash file ") + path + ": " + std::strerror(errno);
        return false;
    }
    guard_t g;
    release_image();
    flash.image = static_cast<uint8_t *>(map);
    flash.mapped = true;
    // Attaching restores power but keeps armed faults and counters.
    flash.power_cut = false;
    return true;
}

void sim_flash_attach_memory() {
    guard_t g;
    release_image();
    flash.image = new uint8_t[SIM_FLASH_SIZE];
    std::memset(flash.image, SIM_FLASH_ERASE_VALUE, SIM_FLASH_SIZE);
    flash.mapped = false;
    flash.power_cut = false;
}

void sim_flash_detach() {
    guard_t g;
    release_image();
}

bool sim_flash_attached() {
    guard_t g;
    return flash.image != nullptr;
}

// The pointer outlives the lock but not the image: the next attach or detach releases it. Null
// when detached.
const uint8_t *sim_flash_image() {
    guard_t g;
    return flash.image;
}

sim_flash_counters_t sim_flash_counters() {
    guard_t g;
    return flash.counters;
}

uint32_t sim_flash_page_erases(uint32_t page_index) {
    guard_t g;
    return page_index < PAGE_COUNT ? flash.page_erases[page_index] : 0;
}

void sim_flash_reset_counters() {
    guard_t g;
    flash.counters = {};
    std::memset(flash.page_erases, 0, sizeof flash.page_erases);
}

// 1 hits the next operation and 0 disarms. The whole slot is replaced, which also ends an earlier
// sim_flash_fail_all.
void sim_flash_fail_nth(sim_flash_op_t op, uint32_t n) {
    guard_t g;
    flash.faults[op] = {n, false};
}

void sim_flash_fail_all(sim_flash_op_t op) {
    guard_t g;
    flash.faults[op] = {0, false, true};
}

// Shares its slot with sim_flash_fail_nth, so the later call for an operation wins.
void sim_flash_cut_power_at(sim_flash_op_t op, uint32_t n) {
    guard_t g;
    flash.faults[op] = {n, true};
}

bool sim_flash_power_is_cut() {
    guard_t g;
    return flash.power_cut;
}

void sim_flash_set_power_cut_handler(void (*handler)()) {
    guard_t g;
    flash.power_cut_handler = handler;
}

void sim_flash_set_trace(sim_flash_trace_t trace) {
    guard_t g;
    flash.trace = trace;
}

void sim_flash_clear_faults() {
    guard_t g;
    flash.faults[0] = flash.faults[1] = {};
    // Power returns without a new attach, so half-programmed or half-erased bytes stay visible in
    // the image.
    flash.power_cut = false;
}
