// The status-bar switches: changing one takes the old title away from where
// it goes no more (or back), then writes the line again.
#include "shared-module/supervisor/StatusBar.h"

#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"

extern const ol_obj_type_t supervisor_status_bar_type;
supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj = {{&supervisor_status_bar_type}, true, true, false};

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self) { return self->console; }

void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->console == enabled) {
        return;
    }
    if (self->updated) {
        // Only the console's title goes: the display keeps its row.
        bool display_was = serial_display_write_disable(true);
        supervisor_status_bar_clear();
        serial_display_write_disable(display_was);
    }
    self->console = enabled;
    supervisor_status_bar_update();
}

bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self) { return self->display; }

void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->display == enabled) {
        return;
    }
    if (self->updated) {
        supervisor_terminal_clear_status_bar();
    }
    self->display = enabled;
    supervisor_status_bar_update();
}

void shared_module_supervisor_status_bar_updated(supervisor_status_bar_obj_t *self) { self->updated = true; }
