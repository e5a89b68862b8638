// rotaryio.IncrementalEncoder's Python face, and the rotaryio module.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/util/deinit.h"
#include "shared-bindings/util/property.h"

// Exposes a two-pin rotary counter to scripts as an object with a position and a divisor,
// delegating the counting and the hardware to the port. Construction validates both pins,
// allocates the port's record, starts the port object and then applies the divisor. Afterwards
// each property access passes through one helper that refuses a deinitialised object, while deinit
// and context entry bypass it. The same deinit function also serves as the finaliser.
static ol_obj_t encoder_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_pin_a, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_pin_b, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_divisor, OL_ARG_INT, ol_arg_val_t::of_int(4)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    // Both pins are validated before anything is allocated or claimed, so a bad second pin leaves
    // no encoder to undo.
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(vals[ARG_pin_a].u_obj, OL_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(vals[ARG_pin_b].u_obj, OL_QSTR_pin_b);
    // The record's layout is known only to the port, so sizeof cannot be used here and the port
    // supplies the size as a constant. Allocating with a finaliser lets the collector run __del__
    // on an encoder the script has dropped.
    rotaryio_incrementalencoder_obj_t *self = static_cast<rotaryio_incrementalencoder_obj_t *>(
        ol_obj_malloc_with_finaliser_helper(rotaryio_incrementalencoder_obj_size, type));
    common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    // Applied only once construction has succeeded, since a failing construct raises and never
    // gets here. The value is narrowed to a signed 8-bit number just as in the property setter, so
    // 300 arrives as 44.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, static_cast<int8_t>(vals[ARG_divisor].u_int));
    return ol_obj_from_ptr(self);
}

// Turns a script object into the port's record and raises if it was deinitialised, so the property
// functions never pass a released encoder to the port.
static rotaryio_incrementalencoder_obj_t *checked(ol_obj_t self_in) {
    rotaryio_incrementalencoder_obj_t *self = ol_obj_to_ptr<rotaryio_incrementalencoder_obj_t>(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static ol_obj_t encoder_deinit(ol_obj_t self_in) {
    // Deliberately skips the deinitialised check: the finaliser can run after an explicit deinit,
    // and that second call must not raise from here.
    common_hal_rotaryio_incrementalencoder_deinit(ol_obj_to_ptr<rotaryio_incrementalencoder_obj_t>(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(encoder_deinit_obj, encoder_deinit);

// Returns the encoder itself, so the name bound by a with statement is the same object.
static ol_obj_t encoder___enter__(ol_obj_t self_in) { return self_in; }
OL_DEFINE_CONST_FUN_OBJ_1(encoder___enter___obj, encoder___enter__);

static ol_obj_t encoder_get_position(ol_obj_t self_in) {
    // A position can use all 32 bits, which a small int cannot hold on a 32-bit target, so the
    // general integer constructor is needed. The 8-bit divisor fits a small int.
    return ol_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(checked(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(encoder_get_position_obj, encoder_get_position);
static ol_obj_t encoder_set_position(ol_obj_t self_in, ol_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(checked(self_in),
                                                        static_cast<int32_t>(ol_obj_get_int(value)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(encoder_set_position_obj, encoder_set_position);
VL_PROPERTY_GETSET(encoder_position_obj, &encoder_get_position_obj, &encoder_set_position_obj);

static ol_obj_t encoder_get_divisor(ol_obj_t self_in) {
    return ol_obj_new_small_int(common_hal_rotaryio_incrementalencoder_get_divisor(checked(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(encoder_get_divisor_obj, encoder_get_divisor);
static ol_obj_t encoder_set_divisor(ol_obj_t self_in, ol_obj_t value) {
    // The low 8 bits, signed, without a range check.
    common_hal_rotaryio_incrementalencoder_set_divisor(checked(self_in), static_cast<int8_t>(ol_obj_get_int(value)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(encoder_set_divisor_obj, encoder_set_divisor);
VL_PROPERTY_GETSET(encoder_divisor_obj, &encoder_get_divisor_obj, &encoder_set_divisor_obj);

// The __del__ entry is what the finaliser allocation depends on; without it, collecting an encoder
// would not deinitialise it.
constexpr ol_rom_map_elem_t encoder_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_deinit), OL_ROM_PTR(&encoder_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&encoder_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&encoder___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&default___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_position), OL_ROM_PTR(&encoder_position_obj)},
    {OL_ROM_QSTR(OL_QSTR_divisor), OL_ROM_PTR(&encoder_divisor_obj)},
};
OL_DEFINE_CONST_DICT(encoder_locals_dict, encoder_locals_table);
// The flag is needed for position and divisor to act as properties on instances.
OL_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, OL_QSTR_IncrementalEncoder, OL_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, encoder_make_new, locals_dict, &encoder_locals_dict);

constexpr ol_rom_map_elem_t rotaryio_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_rotaryio)},
    {OL_ROM_QSTR(OL_QSTR_IncrementalEncoder), OL_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
OL_DEFINE_CONST_DICT(rotaryio_module_globals, rotaryio_module_globals_table);
extern const ol_obj_module_t ol_module_rotaryio;
OL_DEFINE_CONST_MODULE(ol_module_rotaryio, rotaryio_module_globals);
