// The SD card model. Bytes from the host are parsed into 6-byte command
// frames (checked against their CRC7) and data blocks; the card's answers
// wait in an output queue that the host clocks out with 0xFF bytes, one
// stuff byte after each frame as a real card's response delay.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <vector>

#include "sim/sdcard_sim.h"
#include "sim/spi_sim.h"

namespace {

// Emulates an SD card on an SPI bus, byte by byte, over an image file. exchange takes the next
// reply byte from the queue, then feeds the incoming byte to the parser, which the phase switches
// between command frames and write data; a full frame goes to command, which refills the queue.
// The state lives in one card object that exchange and deselect lock, so the helpers they call
// expect the lock to be held. Inserting a card attaches the model to the bus.
constexpr size_t BLOCK = 512;
// Zero bytes queued after a written block and after the stop token; the host reads them as the
// card being busy.
constexpr unsigned BUSY_BYTES = 3;

// READING_MULTI still accepts command frames, so the host can stop a running read; the two write
// phases handle incoming bytes themselves.
enum phase_t { COMMAND, READING_MULTI, WRITE_WAIT_TOKEN, WRITE_DATA };

struct card_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    bool present = false;
    int fd = -1;
    sim_sdcard_kind_t kind = SIM_SDCARD_SDHC;
    uint32_t blocks = 0;
    // How many more times command 41 answers idle: with 2, the replies are 0x01, 0x01, then 0x00.
    unsigned slow_ops = 0;
    bool idle = true;
    bool app = false;
    phase_t phase = COMMAND;
    uint8_t frame[6];
    // 0 means no frame is open and the next start byte is awaited.
    unsigned frame_len = 0;
    std::deque<uint8_t> out;
    uint32_t next_read = 0;
    uint32_t write_block = 0;
    std::vector<uint8_t> data;
};

// Kept after removal, so the bus callbacks still have a mutex to lock and can see that no card is
// present.
card_t *card;  // made on first use

// Polynomial x^7 + x^3 + 1, high bit first. Bit 7 only catches the bit shifted out and is masked
// off at the end. The frame 40 00 00 00 00 gives 0x4A, sent as 0x95 once shifted and joined with
// the end bit.
uint8_t crc7(const uint8_t *p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t b = p[i];
        for (int bit = 7; bit >= 0; bit--) {
            crc <<= 1;
            if ((((b >> bit) & 1) ^ ((crc >> 7) & 1)) != 0) {
                crc ^= 0x09;
            }
        }
    }
    return crc & 0x7f;
}

// Polynomial 0x1021 with a starting value of 0, high bit first.
uint16_t crc16(const uint8_t *p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= static_cast<uint16_t>(p[i] << 8);
        for (int k = 0; k < 8; k++) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

uint8_t r1(const card_t &c) { return c.idle ? 0x01 : 0x00; }

// Queues a gap byte, the start token, the data and the CRC with its high byte first: 516 bytes for
// a 512-byte block.
void push_block(card_t &c, const uint8_t *data, size_t n) {
    c.out.push_back(0xff);
    c.out.push_back(0xfe);
    c.out.insert(c.out.end(), data, data + n);
    uint16_t crc = crc16(data, n);
    c.out.push_back(static_cast<uint8_t>(crc >> 8));
    c.out.push_back(static_cast<uint8_t>(crc));
}

// The block of a command's address, or -1 when out of range.
int64_t block_of(const card_t &c, uint32_t arg) {
    // SDHC arguments are block numbers, the other kinds use byte addresses: 1024 is block 2, while
    // the unaligned 1000 becomes UINT64_MAX and fails the range test.
    uint64_t block = c.kind == SIM_SDCARD_SDHC ? arg : (arg % BLOCK == 0 ? arg / BLOCK : UINT64_MAX);
    return block < c.blocks ? static_cast<int64_t>(block) : -1;
}

bool read_block(card_t &c, uint32_t block, uint8_t *buf) {
    return pread(c.fd, buf, BLOCK, static_cast<off_t>(block) * BLOCK) == static_cast<ssize_t>(BLOCK);
}

void csd(const card_t &c, uint8_t *r) {
    std::memset(r, 0, 16);
    if (c.kind == SIM_SDCARD_SDHC) {
        // Capacity in units of 1024 blocks, less one: 2048 blocks give 1. Insertion accepts only
        // multiples of 1024 for this kind, so nothing is rounded off.
        uint32_t size = c.blocks / 1024 - 1;
        r[0] = 0x40;
        r[5] = 0x59;
        r[7] = static_cast<uint8_t>((size >> 16) & 0x3f);
        r[8] = static_cast<uint8_t>(size >> 8);
        r[9] = static_cast<uint8_t>(size);
    } else {
        unsigned mult = 0;
        // Finds the smallest multiplier that lets the size fit 12 bits: 262144 blocks stop at mult
        // 4, where 262144 >> 6 is 4096 and the stored size 4095.
        while (mult < 7 && (c.blocks >> (mult + 2)) > 4096) {
            mult++;
        }
        uint32_t size = (c.blocks >> (mult + 2)) - 1;
        r[5] = 0x59;  // READ_BL_LEN 9: 512-byte blocks
        r[6] = static_cast<uint8_t>((size >> 10) & 0x03);
        r[7] = static_cast<uint8_t>(size >> 2);
        r[8] = static_cast<uint8_t>((size & 0x03) << 6);
        r[9] = static_cast<uint8_t>((mult >> 1) & 0x03);
        r[10] = static_cast<uint8_t>((mult & 1) << 7);
    }
    // Comes last because the CRC covers the 15 bytes before it.
    r[15] = static_cast<uint8_t>(crc7(r, 15) << 1 | 1);
}

void command(card_t &c) {
    uint8_t index = c.frame[0] & 0x3f;
    uint32_t arg = static_cast<uint32_t>(c.frame[1]) << 24 | c.frame[2] << 16 | c.frame[3] << 8 | c.frame[4];
    // A new command discards whatever the host has not clocked out, including the rest of a data
    // block.
    c.out.clear();
    c.out.push_back(0xff);  // the response delay
    // A bad frame returns before any state changes, so a preceding command 55 still counts for the
    // retry.
    if ((crc7(c.frame, 5) << 1 | 1) != c.frame[5]) {
        c.out.push_back(static_cast<uint8_t>(r1(c) | 0x08));  // CRC error
        return;
    }
    // Taken and cleared together, so command 55 affects just one command. Anything but 41 after it
    // is handled as a plain command.
    bool app = c.app;
    c.app = false;
    if (app && index == 41) {
        if (c.slow_ops > 0) {
            c.slow_ops--;
        } else {
            c.idle = false;
        }
        c.out.push_back(r1(c));
        return;
    }
    switch (index) {
        case 0:
            c.idle = true;
            c.phase = COMMAND;
            c.out.push_back(0x01);
            return;
        case 8:
            // A V1 card rejects command 8, with 0x05 while idle, which is how a host tells the
            // generations apart.
            if (c.kind == SIM_SDCARD_V1) {
                c.out.push_back(static_cast<uint8_t>(r1(c) | 0x04));
            } else {
                // Echoes the voltage and check pattern: argument 0x1AA while idle gives 01 00 00
                // 01 AA.
                uint8_t echo[] = {r1(c), 0x00, 0x00, static_cast<uint8_t>((arg >> 8) & 0x0f),
                                  static_cast<uint8_t>(arg)};
                c.out.insert(c.out.end(), echo, echo + 5);
            }
            return;
        case 55:
            c.app = true;
            c.out.push_back(r1(c));
            return;
        case 58: {
            // The ready bit 0x80 and the block-addressing bit 0x40 appear only after
            // initialisation: 0xC0 for SDHC, 0x80 for the others, 0 while idle.
            uint8_t ocr0 = static_cast<uint8_t>((c.idle ? 0 : 0x80) | (c.kind == SIM_SDCARD_SDHC && !c.idle ? 0x40 : 0));
            uint8_t resp[] = {r1(c), ocr0, 0xff, 0x80, 0x00};
            c.out.insert(c.out.end(), resp, resp + 5);
            return;
        }
        default: break;
    }
    // The commands above work before initialisation; those below need command 41 to have cleared
    // idle.
    if (c.idle) {
        c.out.push_back(0x05);  // idle and illegal: not initialised yet
        return;
    }
    uint8_t buf[BLOCK];
    switch (index) {
        case 9: {
            uint8_t r[16];
            csd(c, r);
            c.out.push_back(0x00);
            push_block(c, r, 16);
            return;
        }
        case 12:
            // Leaving READING_MULTI stops next_out from queuing more blocks.
            c.phase = COMMAND;
            c.out.push_back(0xff);  // the stuff byte after CMD12
            c.out.push_back(0x00);
            return;
        case 16:
            c.out.push_back(arg == BLOCK ? 0x00 : 0x40);
            return;
        case 17:
        case 18: {
            int64_t block = block_of(c, arg);
            if (block < 0) {
                c.out.push_back(0x40);  // parameter error
                return;
            }
            c.out.push_back(0x00);
            if (!read_block(c, static_cast<uint32_t>(block), buf)) {
                c.out.push_back(0xff);
                c.out.push_back(0x08);  // data error token: out of range or unreadable
                return;
            }
            push_block(c, buf, BLOCK);
            if (index == 18) {
                // Set only once the first block has been read; next_out supplies the following
                // ones.
                c.phase = READING_MULTI;
                c.next_read = static_cast<uint32_t>(block) + 1;
            }
            return;
        }
        case 25: {
            int64_t block = block_of(c, arg);
            if (block < 0) {
                c.out.push_back(0x40);
                return;
            }
            c.out.push_back(0x00);
            c.phase = WRITE_WAIT_TOKEN;
            // Only the first block is checked here; each later one is checked when its data
            // arrives.
            c.write_block = static_cast<uint32_t>(block);
            return;
        }
        default:
            // Command 24 ends here too, so writing goes through command 25.
            c.out.push_back(0x04);  // illegal command
            return;
    }
}

uint8_t next_out(card_t &c) {
    // Refills only when the queue has run dry, so blocks are read one at a time. Running past the
    // last block or failing to read queues an error token and ends the transfer.
    if (c.out.empty() && c.phase == READING_MULTI) {
        uint8_t buf[BLOCK];
        if (c.next_read < c.blocks && read_block(c, c.next_read, buf)) {
            push_block(c, buf, BLOCK);
            c.next_read++;
        } else {
            c.out.push_back(0x08);
            c.phase = COMMAND;
        }
    }
    if (c.out.empty()) {
        return 0xff;
    }
    uint8_t b = c.out.front();
    c.out.pop_front();
    return b;
}

uint8_t exchange(void *, uint8_t in, uint32_t, uint16_t) {
    card_t &c = *card;
    pthread_mutex_lock(&c.mutex);
    if (!c.present) {
        pthread_mutex_unlock(&c.mutex);
        return 0xff;
    }
    // Taken before the incoming byte is handled, since both bytes cross the bus at once and a byte
    // cannot be answered in its own exchange.
    uint8_t reply = next_out(c);
    switch (c.phase) {
        case WRITE_WAIT_TOKEN:
            // 0xfc opens a data block and 0xfd ends the transfer; other bytes, such as 0xff
            // filler, are ignored unless they start a command.
            if (in == 0xfc) {
                c.phase = WRITE_DATA;
                c.data.clear();
            } else if (in == 0xfd) {
                c.phase = COMMAND;
                c.out.assign(BUSY_BYTES, 0x00);
                // The stop token is thus followed by ff 00 00 00.
                c.out.push_front(0xff);
            } else if ((in & 0xc0) == 0x40) {
                c.phase = COMMAND;
                // This byte already belongs to the frame, so it is stored here and the default
                // branch collects the other five.
                c.frame[0] = in;
                c.frame_len = 1;
            }
            break;
        case WRITE_DATA:
            c.data.push_back(in);
            // 512 data bytes plus two CRC bytes, which are taken in but not stored in the image.
            if (c.data.size() == BLOCK + 2) {
                bool ok = c.write_block < c.blocks &&
                          pwrite(c.fd, c.data.data(), BLOCK, static_cast<off_t>(c.write_block) * BLOCK) ==
                              static_cast<ssize_t>(BLOCK);
                c.out.clear();
                c.out.push_back(ok ? 0x05 : 0x0d);  // accepted, or write error
                c.out.insert(c.out.end(), BUSY_BYTES, 0x00);
                // Advances after a failed write as well, so following blocks keep their own
                // positions.
                c.write_block++;
                c.phase = WRITE_WAIT_TOKEN;
            }
            break;
        default:
            // A frame starts with the bits 01, so 0x51 opens command 17. Once it is open, any byte
            // value is accepted.
            if (c.frame_len == 0 && (in & 0xc0) == 0x40) {
                c.frame[c.frame_len++] = in;
            } else if (c.frame_len > 0) {
                c.frame[c.frame_len++] = in;
                if (c.frame_len == 6) {
                    c.frame_len = 0;
                    command(c);
                }
            }
            break;
    }
    pthread_mutex_unlock(&c.mutex);
    return reply;
}

void deselect(void *) {
    card_t &c = *card;
    pthread_mutex_lock(&c.mutex);
    // Drops only a partial frame; the phase and queued output survive, so a transfer can go on
    // after chip select is released.
    c.frame_len = 0;
    pthread_mutex_unlock(&c.mutex);
}

}  // namespace

// The image is checked before the old card is removed, so a failed call leaves that card in place.
// On success the card owns the descriptor until removal.
bool sim_sdcard_insert(unsigned cs_pin, const char *image, sim_sdcard_kind_t kind, unsigned slow_ops,
                       std::string *error) {
    if (card == nullptr) {
        card = new card_t;
    }
    int fd = open(image, O_RDWR | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = std::string("cannot open the card image ") + image;
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    uint64_t blocks = static_cast<uint64_t>(st.st_size) / BLOCK;
    // SDHC allows up to 32 GiB in steps of 1024 blocks. The other kinds stop at 1 GiB, the most
    // that csd can express with 4096 units and mult 7.
    bool fits = st.st_size % BLOCK == 0 && blocks > 0 &&
                (kind == SIM_SDCARD_SDHC ? blocks % 1024 == 0 && blocks <= 65536ull * 1024 : blocks <= 4096ull * 512);
    if (!fits) {
        close(fd);
        *error = "the card image has no size a card of this kind can have";
        return false;
    }
    // Takes the mutex itself, so it must run before the lock below.
    sim_sdcard_remove();
    pthread_mutex_lock(&card->mutex);
    card->fd = fd;
    card->kind = kind;
    card->blocks = static_cast<uint32_t>(blocks);
    card->slow_ops = slow_ops;
    card->idle = true;
    card->app = false;
    card->phase = COMMAND;
    card->frame_len = 0;
    card->out.clear();
    card->present = true;
    pthread_mutex_unlock(&card->mutex);
    // Static, so the pointer handed to the bus stays valid after this returns.
    static const sim_spi_model_t model = {exchange, deselect, nullptr};
    sim_spi_attach(cs_pin, &model);
    return true;
}

// The bus model stays attached; exchange then answers 0xff, like an empty socket.
void sim_sdcard_remove() {
    if (card == nullptr) {
        return;
    }
    pthread_mutex_lock(&card->mutex);
    card->present = false;
    if (card->fd >= 0) {
        close(card->fd);
        card->fd = -1;
    }
    card->out.clear();
    pthread_mutex_unlock(&card->mutex);
}
