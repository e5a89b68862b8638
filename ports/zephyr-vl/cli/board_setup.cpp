// Choosing the board and opening its control channel, shared by the
// commands that run firmware on the simulated board.
#include <cstdio>
#include <string>

#include "ports/zephyr-vl/boards/board_tables.h"
#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/zephyr/sim/control_sim.h"

bool velmora_board_setup(const char *board, const char *control, const char *config, const char *command) {
    if (board != nullptr && !board_select(board)) {
        std::fprintf(stderr, "%s: unknown board %s\n", command, board);
        return false;
    }
    std::string error;
    if (config != nullptr && !sim_control_run_file(config, &error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return false;
    }
    if (control != nullptr && !sim_control_start(control, &error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return false;
    }
    return true;
}
