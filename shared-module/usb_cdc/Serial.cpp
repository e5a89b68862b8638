// usb_cdc.Serial on the UART core: every operation is the UART's.
#include "shared-bindings/usb_cdc/Serial.h"

#include "shared-bindings/busio/UART.h"

// Returns the count the UART read gives. The last parameter is unnamed and nothing is written
// through it, so the return value is the only result a caller gets.
size_t common_hal_usb_cdc_serial_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *) {
    // A zero-length request ends here without reaching the UART.
    if (len == 0) {
        return 0;
    }
    return common_hal_busio_uart_read(self, data, len);
}

// Unlike the read, a zero length is passed on to the UART as it is.
size_t common_hal_usb_cdc_serial_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *) {
    return common_hal_busio_uart_write(self, data, len);
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(busio_uart_obj_t *self) {
    return common_hal_busio_uart_rx_characters_available(self);
}

void common_hal_usb_cdc_serial_reset_input_buffer(busio_uart_obj_t *self) {
    common_hal_busio_uart_clear_rx_buffer(self);
}

// True until the UART object is deinitialised; it does not tell whether a host is listening at the
// other end.
bool common_hal_usb_cdc_serial_get_connected(busio_uart_obj_t *self) { return !common_hal_busio_uart_deinited(self); }

ol_float_t common_hal_usb_cdc_serial_get_timeout(busio_uart_obj_t *self) {
    return common_hal_busio_uart_get_timeout(self);
}
void common_hal_usb_cdc_serial_set_timeout(busio_uart_obj_t *self, ol_float_t timeout) {
    common_hal_busio_uart_set_timeout(self, timeout);
}
ol_float_t common_hal_usb_cdc_serial_get_write_timeout(busio_uart_obj_t *self) {
    return common_hal_busio_uart_get_write_timeout(self);
}
void common_hal_usb_cdc_serial_set_write_timeout(busio_uart_obj_t *self, ol_float_t timeout) {
    common_hal_busio_uart_set_write_timeout(self, timeout);
}
