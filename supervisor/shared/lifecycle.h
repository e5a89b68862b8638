// The supervisor's main program and the state that outlives a run: the choice
// of the next code file, the previous run's traceback text and whether an
// interpreter is running.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "supervisor/shared/safe_mode.h"

// Options of the next code file (a bit set).
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 0x01;
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 0x02;
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 0x04;
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 0x08;
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 0x10;
constexpr uint8_t SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 0x20;

// One block from the port heap: this record, then the file name with its
// NUL, then the working directory with its NUL.
struct supervisor_next_code_info_t {
    uint8_t options;
    const char *working_directory;  // or null
    const char *filename;           // possibly empty
};
extern supervisor_next_code_info_t *next_code_configuration;

// The text of the exception that ended the last code run (port heap), or null.
extern char *prev_traceback_string;

int velmora_main();
bool vm_is_running();
// Frees an object of either heap: None is ignored, a block of the collected
// heap (while it exists) is freed there, anything else goes to the port heap.
void velmora_free_obj(ol_obj_t obj);

// The stages of a run, used by the main loop.
void start_mp(safe_mode_t safe_mode);
void cleanup_after_vm(ol_obj_t exception);
