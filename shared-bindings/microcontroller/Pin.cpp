// The Pin type (no constructor, only printing) and the pin validators.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/print.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"

// The first key in table order whose value is the pin, or 0.
static qstr key_of(const ol_obj_dict_t *dict, const mcu_pin_obj_t *pin) {
    const ol_map_t &map = dict->map;
    for (size_t i = 0; i < map.used; i++) {
        const ol_rom_map_elem_t &e = map.rom_table[i];
        // Pins are constant records, so comparing addresses is enough to recognise one.
        if (e.value.ptr == pin) {
            return ol_obj_qstr_value(e.key.word);
        }
    }
    return 0;
}

qstr mcu_pin_name(const mcu_pin_obj_t *pin) {
    qstr name = key_of(board_module_globals_dict(), pin);
    // Board names win over catalogue names. A pin found in neither table yields 0.
    return name != 0 ? name : key_of(&mcu_pin_globals, pin);
}

static void mcu_pin_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const mcu_pin_obj_t *pin = ol_obj_to_ptr<const mcu_pin_obj_t>(self_in);
    // Searches the board table directly instead of calling mcu_pin_name, because the prefix
    // depends on which table held the name: board has two parts, microcontroller.pin three.
    qstr name = key_of(board_module_globals_dict(), pin);
    if (name != 0) {
        ol_printf(print, "%q.%q", OL_QSTR_board, name);
    } else {
        ol_printf(print, "%q.%q.%q", OL_QSTR_microcontroller, OL_QSTR_pin, key_of(&mcu_pin_globals, pin));
    }
}

OL_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, OL_QSTR_Pin, OL_TYPE_FLAG_NONE, print, mcu_pin_print);

const mcu_pin_obj_t *validate_obj_is_pin(ol_obj_t obj, qstr arg_name) {
    return ol_obj_to_ptr<const mcu_pin_obj_t>(ol_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

// None is tested first, since it is not a Pin and would fail the type check.
const mcu_pin_obj_t *validate_obj_is_pin_or_none(ol_obj_t obj, qstr arg_name) {
    return obj == ol_const_none ? nullptr : validate_obj_is_pin(obj, arg_name);
}

void assert_pin_free(const mcu_pin_obj_t *pin) {
    // Null passes, so an optional pin can be handed over directly. This only tests; claiming the
    // pin is a separate call.
    if (pin != nullptr && !common_hal_mcu_pin_is_free(pin)) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q in use"), mcu_pin_name(pin));
    }
}

const mcu_pin_obj_t *validate_obj_is_free_pin(ol_obj_t obj, qstr arg_name) {
    // The type check must come first, because the ownership query needs a real pin record.
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ol_obj_t obj, qstr arg_name) {
    return obj == ol_const_none ? nullptr : validate_obj_is_free_pin(obj, arg_name);
}

extern const ol_obj_module_t mcu_pin_module;
// The dictionary searched for names is also this module's globals, so a printed
// microcontroller.pin name works as an attribute path.
OL_DEFINE_CONST_MODULE(mcu_pin_module, mcu_pin_globals);
