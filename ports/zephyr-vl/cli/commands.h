// The subcommands of the simulator's command line; each takes its own argv with
// the command name at argv[0] and returns the process exit status.
#pragma once

int velmora_selfcheck_command(int argc, char **argv);
int velmora_run_command(int argc, char **argv);
int velmora_repl_command(int argc, char **argv);
int velmora_fat_command(int argc, char **argv);
int velmora_tokens_command(int argc, char **argv);
int velmora_parse_command(int argc, char **argv);
int velmora_dis_command(int argc, char **argv);
// full_argv is the process's own, with which a reboot starts it again.
int velmora_board_command(int argc, char **argv, char **full_argv);
int velmora_compile_command(int argc, char **argv);

// The simulated board's outside world for `run` and `board`: the board chosen
// by id (null: the default), the control channel (null: none) and a
// board-configuration file of control requests (null: none). Prints the
// reason under the command's name and returns false on failure.
bool velmora_board_setup(const char *board, const char *control, const char *config, const char *command);
