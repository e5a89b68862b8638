// digitalio.DigitalInOut's Python face: construction, direction switches,
// the value, drive mode and pull properties, and the shared pin protocol.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/enums.h"
#include "shared-bindings/util/deinit.h"
#include "shared-bindings/util/property.h"
#include "supervisor/port_heap.h"

// Exposes one pin to Python as a digital input or output, and gives native callers the same object
// through a small protocol. Apart from deinit and entering a with block, Python calls on an object
// go through checked, which refuses a deinitialised one; the drive mode and pull accessors add a
// direction test. Python enum objects are compared by identity and mapped to the C enums before
// the common_hal functions run, and check_result turns failure codes into ValueError. The protocol
// functions at the end build an object from a bare pin and then forward to the port without those
// checks.
const mcu_pin_obj_t *common_hal_digitalio_validate_pin(ol_obj_t obj) { return validate_obj_is_free_pin(obj, OL_QSTR_pin); }

// A code without a branch here, DIGITALINOUT_OK included, returns normally. A new failure code
// therefore needs its own branch, or callers will carry on as if the operation had succeeded.
static void check_result(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q in use"), OL_QSTR_Pin);
    } else if (result == DIGITALINOUT_INVALID_PULL) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_pull);
    }
}

// Python accessors call this before touching the record, since a deinitialised object has a null
// pin.
static digitalio_digitalinout_obj_t *checked(ol_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = ol_obj_to_ptr<digitalio_digitalinout_obj_t>(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static ol_obj_t digitalinout_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // Exactly one positional argument and no keywords.
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    // The pin is validated before memory is taken, so an unsuitable argument raises without
    // leaving a half-built object.
    const mcu_pin_obj_t *pin = common_hal_digitalio_validate_pin(args[0]);
    digitalio_digitalinout_obj_t *self =
        static_cast<digitalio_digitalinout_obj_t *>(ol_obj_malloc_helper(sizeof(digitalio_digitalinout_obj_t), type));
    common_hal_digitalio_digitalinout_construct(self, pin);
    return ol_obj_from_ptr(self);
}

// Does not go through checked, so calling deinit on an object that is already closed raises
// nothing here.
static ol_obj_t digitalinout_obj_deinit(ol_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit(ol_obj_to_ptr<digitalio_digitalinout_obj_t>(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_obj_deinit);

static ol_obj_t digitalinout___enter__(ol_obj_t self_in) { return self_in; }
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout___enter___obj, digitalinout___enter__);

// Matches the Pull singletons by identity and None as no pull. Everything else raises TypeError
// naming the type received, so the integer 1 is refused even though PULL_UP has that value in C.
static digitalio_pull_t validate_pull(ol_obj_t pull) {
    if (pull == ol_obj_from_ptr(&digitalio_pull_up_obj)) {
        return PULL_UP;
    }
    if (pull == ol_obj_from_ptr(&digitalio_pull_down_obj)) {
        return PULL_DOWN;
    }
    if (pull == ol_const_none) {
        return PULL_NONE;
    }
    ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), OL_QSTR_pull, OL_QSTR_Pull,
                            OL_QSTR_None, ol_obj_get_type_qstr(pull));
}

static ol_obj_t digitalinout_switch_to_output(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    // The order must match the table below, since vals is filled by position. Neither entry is
    // keyword-only, so switch_to_output(True) sets the value.
    enum { ARG_value, ARG_drive_mode };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_value, OL_ARG_BOOL, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_drive_mode, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_PTR(&digitalio_drive_mode_push_pull_obj))},
    };
    digitalio_digitalinout_obj_t *self = checked(args[0]);
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, vals);
    digitalio_drive_mode_t mode = vals[ARG_drive_mode].u_obj == ol_obj_from_ptr(&digitalio_drive_mode_open_drain_obj)
                                      ? DRIVE_MODE_OPEN_DRAIN
                                      : DRIVE_MODE_PUSH_PULL;
    // A pin that the port reports as busy surfaces here as ValueError.
    check_result(common_hal_digitalio_digitalinout_switch_to_output(self, vals[ARG_value].u_bool, mode));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output);

static ol_obj_t digitalinout_switch_to_input(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_pull, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    digitalio_digitalinout_obj_t *self = checked(args[0]);
    ol_arg_val_t vals[1];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 1, allowed, vals);
    // validate_pull runs before the port call, so a bad pull argument raises while the pin still
    // has its earlier configuration.
    check_result(common_hal_digitalio_digitalinout_switch_to_input(self, validate_pull(vals[0].u_obj)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input);

static ol_obj_t digitalinout_get_direction(ol_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    return common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT
               ? ol_obj_from_ptr(&digitalio_direction_input_obj)
               : ol_obj_from_ptr(&digitalio_direction_output_obj);
}
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_direction_obj, digitalinout_get_direction);

// Assigning a direction is a full switch with fixed settings, not a change of one field: input
// asks for no pull, output asks for a low level in push-pull mode. A script that wants a high
// level or open drain from the start should use switch_to_output, because assigning the direction
// requests low first.
static ol_obj_t digitalinout_set_direction(ol_obj_t self_in, ol_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (value == ol_obj_from_ptr(&digitalio_direction_input_obj)) {
        check_result(common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE));
    } else if (value == ol_obj_from_ptr(&digitalio_direction_output_obj)) {
        check_result(common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL));
    } else {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_direction);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_direction_obj, digitalinout_set_direction);
VL_PROPERTY_GETSET(digitalinout_direction_obj, &digitalinout_get_direction_obj, &digitalinout_set_direction_obj);

// Reading has no direction test, so it works for outputs as well as inputs; only the setter is
// restricted.
static ol_obj_t digitalinout_get_value(ol_obj_t self_in) {
    return ol_obj_new_bool(common_hal_digitalio_digitalinout_get_value(checked(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_value_obj, digitalinout_get_value);

static ol_obj_t digitalinout_set_value(ol_obj_t self_in, ol_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    // Tested before the port is called, so assigning to an input raises AttributeError and leaves
    // the pin alone.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ol_raise_AttributeError(OL_ERROR_TEXT("Cannot set value when direction is input."));
    }
    // Any Python object is accepted by truth value: 5 drives the pin true, 0 and None drive it
    // false.
    common_hal_digitalio_digitalinout_set_value(self, ol_obj_is_true(value));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_value_obj, digitalinout_set_value);
VL_PROPERTY_GETSET(digitalinout_value_obj, &digitalinout_get_value_obj, &digitalinout_set_value_obj);

// Guards both drive mode accessors, so even reading the property raises AttributeError on an
// input. The deinit test inside checked comes first, because the direction of a closed object has
// no meaning.
static digitalio_digitalinout_obj_t *checked_output(ol_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ol_raise_AttributeError(OL_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}

static ol_obj_t digitalinout_get_drive_mode(ol_obj_t self_in) {
    return common_hal_digitalio_digitalinout_get_drive_mode(checked_output(self_in)) == DRIVE_MODE_OPEN_DRAIN
               ? ol_obj_from_ptr(&digitalio_drive_mode_open_drain_obj)
               : ol_obj_from_ptr(&digitalio_drive_mode_push_pull_obj);
}
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_drive_mode_obj, digitalinout_get_drive_mode);

static ol_obj_t digitalinout_set_drive_mode(ol_obj_t self_in, ol_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked_output(self_in);
    digitalio_drive_mode_t mode = value == ol_obj_from_ptr(&digitalio_drive_mode_open_drain_obj)
                                      ? DRIVE_MODE_OPEN_DRAIN
                                      : DRIVE_MODE_PUSH_PULL;
    check_result(common_hal_digitalio_digitalinout_set_drive_mode(self, mode));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_drive_mode_obj, digitalinout_set_drive_mode);
VL_PROPERTY_GETSET(digitalinout_drive_mode_obj, &digitalinout_get_drive_mode_obj, &digitalinout_set_drive_mode_obj);

// The mirror of checked_output for the pull accessors: an output raises AttributeError on reading
// as well as on writing.
static digitalio_digitalinout_obj_t *checked_input(ol_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        ol_raise_AttributeError(OL_ERROR_TEXT("Pull not used when direction is output."));
    }
    return self;
}

static ol_obj_t digitalinout_get_pull(ol_obj_t self_in) {
    switch (common_hal_digitalio_digitalinout_get_pull(checked_input(self_in))) {
        case PULL_UP: return ol_obj_from_ptr(&digitalio_pull_up_obj);
        case PULL_DOWN: return ol_obj_from_ptr(&digitalio_pull_down_obj);
        // PULL_NONE arrives here and becomes None, the same object validate_pull accepts, so a
        // value read from pull can be assigned back.
        default: return ol_const_none;
    }
}
OL_DEFINE_CONST_FUN_OBJ_1(digitalinout_get_pull_obj, digitalinout_get_pull);

static ol_obj_t digitalinout_set_pull(ol_obj_t self_in, ol_obj_t value) {
    // Direction is checked before the new value, so an output pin reports AttributeError even when
    // the pull is invalid too.
    digitalio_digitalinout_obj_t *self = checked_input(self_in);
    check_result(common_hal_digitalio_digitalinout_set_pull(self, validate_pull(value)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(digitalinout_set_pull_obj, digitalinout_set_pull);
VL_PROPERTY_GETSET(digitalinout_pull_obj, &digitalinout_get_pull_obj, &digitalinout_set_pull_obj);

constexpr ol_rom_map_elem_t digitalinout_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_deinit), OL_ROM_PTR(&digitalinout_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&digitalinout___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&default___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_switch_to_output), OL_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {OL_ROM_QSTR(OL_QSTR_switch_to_input), OL_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {OL_ROM_QSTR(OL_QSTR_direction), OL_ROM_PTR(&digitalinout_direction_obj)},
    {OL_ROM_QSTR(OL_QSTR_value), OL_ROM_PTR(&digitalinout_value_obj)},
    {OL_ROM_QSTR(OL_QSTR_drive_mode), OL_ROM_PTR(&digitalinout_drive_mode_obj)},
    {OL_ROM_QSTR(OL_QSTR_pull), OL_ROM_PTR(&digitalinout_pull_obj)},
};
OL_DEFINE_CONST_DICT(digitalinout_locals_dict, digitalinout_locals_table);

// The special accessors flag goes with direction, value, drive_mode and pull, which are property
// objects in the table.
OL_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, OL_QSTR_DigitalInOut, OL_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         digitalinout_make_new, locals_dict, &digitalinout_locals_dict);

// The shared protocol.

ol_obj_t digitalinout_protocol_from_pin(ol_obj_t pin_or_dio, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin) {
    *out_owns_pin = false;
    // None is handed back as it came, with ownership already reported as false. A caller that
    // allows None must test for it before using the functions below.
    if (allow_none && pin_or_dio == ol_const_none) {
        return ol_const_none;
    }
    // Past this point the argument is known to be a pin object; other types raise TypeError.
    if (!ol_obj_is_type(pin_or_dio, &mcu_pin_type)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object does not support '%q'"),
                                ol_obj_get_type_qstr(pin_or_dio), OL_QSTR_DigitalInOut);
    }
    // arg_name is the caller's own parameter name, so a pin error points at the argument the
    // script passed.
    const mcu_pin_obj_t *pin = allow_none ? validate_obj_is_free_pin_or_none(pin_or_dio, arg_name)
                                          : validate_obj_is_free_pin(pin_or_dio, arg_name);
    if (pin == nullptr) {
        return ol_const_none;
    }
    digitalio_digitalinout_obj_t *dio;
    // The caller picks where the record lives. Port memory must be returned explicitly with
    // port_free, while the other branch uses the ordinary object allocator.
    if (use_port_allocation) {
        dio = static_cast<digitalio_digitalinout_obj_t *>(port_malloc(sizeof(digitalio_digitalinout_obj_t), false));
        // port_malloc reports failure as null, which has to be caught before the record is cleared
        // through the pointer.
        if (dio == nullptr) {
            ol_raise_MemoryError();
        }
        *dio = digitalio_digitalinout_obj_t{};
        // Set after the clearing assignment, which would otherwise wipe it. Without the type the
        // record would not be usable as a Python object.
        dio->base.type = &digitalio_digitalinout_type;
    } else {
        dio = static_cast<digitalio_digitalinout_obj_t *>(
            ol_obj_malloc_helper(sizeof(digitalio_digitalinout_obj_t), &digitalio_digitalinout_type));
    }
    *out_owns_pin = true;
    // Every code other than DIGITALINOUT_OK ends in the same ValueError, named after the caller's
    // argument.
    if (common_hal_digitalio_digitalinout_construct(dio, pin) != DIGITALINOUT_OK) {
        if (use_port_allocation) {
            // Freed before the raise, because the raise does not return and the pointer would be
            // lost.
            port_free(dio);
        }
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q init failed"), arg_name);
    }
    return ol_obj_from_ptr(dio);
}

// Takes an object from digitalinout_protocol_from_pin, never None. It makes no port_free call of
// its own.
void digitalinout_deinit(ol_obj_t obj) {
    common_hal_digitalio_digitalinout_deinit(ol_obj_to_ptr<digitalio_digitalinout_obj_t>(obj));
}

// Shares its name with the static Python method above; the parameter types tell the overloads
// apart. Failures come back as a code for native callers to inspect, where the Python method
// raises.
digitalinout_result_t digitalinout_switch_to_output(ol_obj_t obj, bool value, digitalio_drive_mode_t drive_mode) {
    return common_hal_digitalio_digitalinout_switch_to_output(ol_obj_to_ptr<digitalio_digitalinout_obj_t>(obj), value,
                                                              drive_mode);
}

// The bool parameter selects this overload over the Python setter. There is no direction test
// here, so the caller must have switched the pin to output beforehand.
void digitalinout_set_value(ol_obj_t obj, bool value) {
    common_hal_digitalio_digitalinout_set_value(ol_obj_to_ptr<digitalio_digitalinout_obj_t>(obj), value);
}
