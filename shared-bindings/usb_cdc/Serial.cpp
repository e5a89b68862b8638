// usb_cdc.Serial, the Python face of a USB serial channel: the stream
// methods, the queue and the timeouts (None stands for "wait for ever").
#include "shared-bindings/usb_cdc/Serial.h"

#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/usb_cdc/__init__.h"

namespace {

// Connects the interpreter's stream protocol and attribute lookup to the common_hal functions of a
// serial channel. Reads and writes from Python enter through the shared stream objects in the
// locals table, reach serial_read or serial_write by way of serial_stream_p, and go on with the
// same buffer, size and errcode. Attributes go to serial_attr first, which answers the properties
// itself and sends other names on to the locals table. No state is kept here; the queue and the
// timeouts are reached through common_hal calls.
constexpr uintptr_t STREAM_POLL = 3;
constexpr uintptr_t POLL_RD = 1;
constexpr uintptr_t POLL_WR = 4;
constexpr int SERIAL_EINVAL = 22;

busio_uart_obj_t *as_serial(ol_obj_t o) { return ol_obj_to_ptr<busio_uart_obj_t>(o); }

ol_uint_t serial_read(ol_obj_t self, void *buf, ol_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_read(as_serial(self), static_cast<uint8_t *>(buf), size, errcode);
}

ol_uint_t serial_write(ol_obj_t self, const void *buf, ol_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_write(as_serial(self), static_cast<const uint8_t *>(buf), size, errcode);
}

ol_uint_t serial_ioctl(ol_obj_t self, ol_uint_t request, uintptr_t arg, int *errcode) {
    // Output is never held back at this level, so a flush has nothing to wait for and succeeds at
    // once.
    if (request == OL_STREAM_FLUSH) {
        return 0;
    }
    // Only conditions the caller asked for are reported: arg 5 (read and write) gives 4 with an
    // empty input queue and 5 once a byte waits, while arg 1 with an empty queue gives 0.
    if (request == STREAM_POLL) {
        uintptr_t ready = arg & POLL_WR;  // nothing ever waits to be sent
        if ((arg & POLL_RD) && common_hal_usb_cdc_serial_get_in_waiting(as_serial(self)) > 0) {
            ready |= POLL_RD;
        }
        return ready;
    }
    *errcode = SERIAL_EINVAL;
    return OL_STREAM_ERROR;
}

// Together with timeout_arg this maps None to a negative number and back: None is passed down as
// -1.0, and any value below 0 is shown as None. Zero is not negative, so it stays 0.0.
ol_obj_t timeout_obj(ol_float_t t) { return t < 0 ? ol_const_none : ol_obj_new_float(t); }
ol_float_t timeout_arg(ol_obj_t o) { return o == ol_const_none ? -1.0f : ol_obj_get_float(o); }

ol_obj_t serial_reset_input_buffer(ol_obj_t self) {
    common_hal_usb_cdc_serial_reset_input_buffer(as_serial(self));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

// Does nothing, in keeping with out_waiting, which is a constant 0.
ol_obj_t serial_reset_output_buffer(ol_obj_t) { return ol_const_none; }
OL_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

// The properties: in_waiting, out_waiting, connected, timeout, write_timeout.
void serial_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    busio_uart_obj_t *self = as_serial(self_in);
    // A null dest[0] asks for a load; the result goes back in the same slot.
    if (dest[0] == OL_OBJ_NULL) {
        switch (attr) {
            case OL_QSTR_in_waiting:
                dest[0] = ol_obj_new_small_int(common_hal_usb_cdc_serial_get_in_waiting(self));
                return;
            case OL_QSTR_out_waiting:
                dest[0] = ol_obj_new_small_int(0);
                return;
            case OL_QSTR_connected:
                dest[0] = ol_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self));
                return;
            case OL_QSTR_timeout:
                dest[0] = timeout_obj(common_hal_usb_cdc_serial_get_timeout(self));
                return;
            case OL_QSTR_write_timeout:
                dest[0] = timeout_obj(common_hal_usb_cdc_serial_get_write_timeout(self));
                return;
            default:
                dest[1] = OL_OBJ_SENTINEL;  // a method: look in the locals
                return;
        }
    }
    // A store arrives as the sentinel plus the new value. A null dest[1] would mean deletion,
    // which is left unhandled. Clearing dest[0] reports the store as done, so for other names it
    // must stay untouched.
    if (dest[0] == OL_OBJ_SENTINEL && dest[1] != OL_OBJ_NULL) {
        if (attr == OL_QSTR_timeout) {
            common_hal_usb_cdc_serial_set_timeout(self, timeout_arg(dest[1]));
            dest[0] = OL_OBJ_NULL;
        } else if (attr == OL_QSTR_write_timeout) {
            common_hal_usb_cdc_serial_set_write_timeout(self, timeout_arg(dest[1]));
            dest[0] = OL_OBJ_NULL;
        }
    }
}

constexpr ol_rom_map_elem_t serial_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&ol_stream_read_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&ol_stream_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_readline), OL_ROM_PTR(&ol_stream_readline_obj)},
    {OL_ROM_QSTR(OL_QSTR_readlines), OL_ROM_PTR(&ol_stream_unbuffered_readlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&ol_stream_write_obj)},
    {OL_ROM_QSTR(OL_QSTR_flush), OL_ROM_PTR(&ol_stream_flush_obj)},
    {OL_ROM_QSTR(OL_QSTR_reset_input_buffer), OL_ROM_PTR(&serial_reset_input_buffer_obj)},
    {OL_ROM_QSTR(OL_QSTR_reset_output_buffer), OL_ROM_PTR(&serial_reset_output_buffer_obj)},
};
OL_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_table);

constexpr ol_stream_p_t serial_stream_p = {0, serial_read, serial_write, serial_ioctl, false, true, true, true};

}  // namespace

// Both attr and locals_dict are needed: without the table, the names serial_attr passes on, such
// as read, would not be found.
OL_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, OL_QSTR_Serial, OL_TYPE_FLAG_ITER_STREAM,
                         attr, serial_attr,
                         protocol, &serial_stream_p,
                         locals_dict, &serial_locals_dict);
