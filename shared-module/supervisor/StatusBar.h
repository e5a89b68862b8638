// The single status-bar object: whether the status line goes to the console
// and to the display.
#pragma once

#include "py/obj.h"

struct supervisor_status_bar_obj_t {
    ol_obj_base_t base;
    bool console;
    bool display;
    bool updated;  // a status line has been written since start
};

extern supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled);
bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled);
void shared_module_supervisor_status_bar_updated(supervisor_status_bar_obj_t *self);
