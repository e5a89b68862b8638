// The simulator's command line: `velmora run FILE.py` and the developer tools.
#include <cstdio>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"

// Picks a command by the first argument and hands the rest of the command line to that command's
// function, whose return value becomes the exit status of the process. The comparisons are exact
// and case-sensitive, so an abbreviation does not match. A missing or unknown command prints the
// usage text and ends with status 2. No option is parsed and no interpreter is started here; that
// is left to the handlers.
static void usage() {
    // One string literal, joined by the compiler from adjacent pieces, so each piece needs its own
    // newline. The default sizes given for the run command (8192, 2048 and 479328) repeat the
    // initialisers of velmora_run_options_t by hand; a change there has to be made here too.
    std::fputs(
        "usage: velmora COMMAND ...\n"
        "  selfcheck                  check the build's object encoding and printers\n"
        "  board [OPTIONS]            boot the simulated board (SIGHUP: reboot, SIGINT/SIGTERM: power off)\n"
        "      --flash FILE           its 4 MiB flash (default board-flash.bin beside this program)\n"
        "      --kernel-log FILE      its kernel log (default FILE.log of the flash)\n"
        "      --virtual-clock        time moves only while every thread waits\n"
        "      --ram BYTES            free RAM of the C library (default 479328)\n"
        "      --worn-flash           every flash program and erase fails\n"
        "      --disk-hook SOCKET     serve the USB disk's sectors on a Unix socket (tests)\n"
        "      --board ID             raspberrypi_rpi_pico2_zephyr (default) or\n"
        "                             velmora_pico2_spi_test (with an SPI bus and SD socket)\n"
        "      --control unix:PATH    the control channel: JSON lines on a Unix socket\n"
        "      --board-config FILE    control requests, one per line, applied at start-up\n"
        "      --console terminal|pty the console channel on this terminal (default) or a\n"
        "                             pseudo-terminal (its path printed)\n"
        "      --console-path-file F  also write the console's pseudo-terminal path to F\n"
        "      --data-path-file F     write the data channel's pseudo-terminal path to F\n"
        "      --drive nbd:127.0.0.1:PORT|nbd:unix:PATH\n"
        "                             serve the USB drive as an NBD export there\n"
        "  run [OPTIONS] FILE.py      compile and run one file in a fresh interpreter\n"
        "      --heap-start BYTES     first heap area (default 8192)\n"
        "      --pystack BYTES        Python stack (default 2048)\n"
        "      --port-heap BYTES      port heap the heap grows from (default 479328)\n"
        "      --virtual-clock        time moves only while every thread waits\n"
        "      --board ID             raspberrypi_rpi_pico2_zephyr (default) or\n"
        "                             velmora_pico2_spi_test (with an SPI bus and SD socket)\n"
        "      --control unix:PATH    the control channel: JSON lines on a Unix socket\n"
        "      --board-config FILE    control requests, one per line, applied at start-up\n"
        "      --flash FLASHFILE      mount the drive of a board's flash file at / (created\n"
        "                             with the default files when it has none)\n"
        "      --cut-power-at program:N|erase:N\n"
        "                             power fails during the Nth flash program or erase\n"
        "      --flash-stats          print the flash's erase and program counts at the end\n"
        "      --flash-trace          print each flash program and erase (offset, length)\n"
        "  repl [--raw]               the prompt on this terminal or pipe (raw: the raw prompt)\n"
        "  tokens FILE.py             print the lexer's tokens of a file\n"
        "  parse [--single|--eval] FILE.py\n"
        "                             print the parse tree of a file\n"
        "  fat COMMAND IMAGE ...      the firmware's FAT code over a drive image\n"
        "                             (mkfs, ls, put, append, get, rm, mkdir, mv, label, df)\n"
        "  dis FILE.py                print the compiled code of one file\n"
        "  compile FILE.py... [-o OUT.olc]\n"
        "                             write each file as a precompiled module (FILE.olc)\n",
        stderr);
}

int main(int argc, char **argv) {
    // Has to come before argv[1] is read: with no arguments argc is 1 and argv[1] is the null
    // pointer, which strcmp must not be given.
    if (argc < 2) {
        usage();
        return 2;
    }
    const char *cmd = argv[1];
    // Handlers get the vector shifted by one, so their argv[0] is the command's name and their own
    // arguments start at index 1. For example, "velmora parse --eval a.py" has argc 4 here and
    // reaches the parse handler as argc 3 with argv[0] "parse".
    if (std::strcmp(cmd, "selfcheck") == 0) {
        return velmora_selfcheck_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "board") == 0) {
        // Besides the shifted vector this handler gets the unshifted one, whose argv[0] is the
        // name the program was started by; the shifted one starts at "board" and no longer shows
        // it.
        return velmora_board_command(argc - 1, argv + 1, argv);
    }
    if (std::strcmp(cmd, "run") == 0) {
        return velmora_run_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "repl") == 0) {
        return velmora_repl_command(argc - 1, argv + 1);
    }
    // The shifted count matters here: "velmora tokens a.py" arrives with argc 2, the one value
    // that handler accepts.
    if (std::strcmp(cmd, "tokens") == 0) {
        return velmora_tokens_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "parse") == 0) {
        return velmora_parse_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "dis") == 0) {
        return velmora_dis_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "compile") == 0) {
        return velmora_compile_command(argc - 1, argv + 1);
    }
    if (std::strcmp(cmd, "fat") == 0) {
        return velmora_fat_command(argc - 1, argv + 1);
    }
    // Reached only when no name matched, since each branch above returns. A request such as
    // "--help" also lands here, so it prints the usage text but still ends with status 2.
    usage();
    return 2;
}
