// The supervisor's entry until the supervisor's lifecycle provides it: the
// port and its heap start, the status LED comes up, and the board idles,
// running background work whenever it is woken.
#include <zephyr/sys/printk.h>

#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/status_leds.h"

__attribute__((weak)) int velmora_main() {
    port_init();
    port_heap_init();
    status_led_init();
    printk("velmora_main: no supervisor in this build; idling\n");
    for (;;) {
        background_callback_run_all();
        port_idle_until_interrupt();
    }
}
