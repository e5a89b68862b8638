// sdcardio.SDCard's Python face and the sdcardio module.
#include "shared-module/sdcardio/SDCard.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/util/deinit.h"

// Gives Python a block device over an SD card on an SPI bus. The constructor parses its arguments,
// allocates the object and passes it to the construct call of the shared module. The block, count
// and sync methods first go through checked(), which refuses an object that has been
// deinitialised, and then call that same module. The transfer and sync calls report failure as a
// negative number, which is raised here as an OSError. The tables at the end tie these functions
// to their Python names.
extern const ol_obj_type_t sdcardio_sdcard_type;

// None of the three arguments is marked as required, so the parser lets a missing spi or cs
// through as None. For spi, the None then reaches the bus validation; cs goes on to the construct
// call unchecked.
static ol_obj_t sdcard_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_spi, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_cs, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_baudrate, OL_ARG_INT, ol_arg_val_t::of_int(8000000)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    busio_spi_obj_t *spi = validate_obj_is_spi_bus(vals[ARG_spi].u_obj, OL_QSTR_spi);
    // The finaliser variant of the allocation is what lets the collector run the __del__ entry of
    // the locals table, so a forgotten object still goes through sdcard_deinit.
    sdcardio_sdcard_obj_t *self = static_cast<sdcardio_sdcard_obj_t *>(
        ol_obj_malloc_with_finaliser_helper(sizeof(sdcardio_sdcard_obj_t), type));
    common_hal_sdcardio_sdcard_construct(self, spi, vals[ARG_cs].u_obj, static_cast<int>(vals[ARG_baudrate].u_int));
    return ol_obj_from_ptr(self);
}

// Returns the typed pointer, so a method can do the check and the conversion in one expression; on
// a deinitialised object it raises and the method's own work never starts.
static sdcardio_sdcard_obj_t *checked(ol_obj_t self_in) {
    sdcardio_sdcard_obj_t *self = ol_obj_to_ptr<sdcardio_sdcard_obj_t>(self_in);
    if (common_hal_sdcardio_sdcard_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static ol_obj_t sdcard_count(ol_obj_t self_in) {
    // Converted as an unsigned number, so a count with its top bit set does not turn negative in
    // Python.
    return ol_obj_new_int_from_uint(static_cast<ol_uint_t>(common_hal_sdcardio_sdcard_get_blockcount(checked(self_in))));
}
OL_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

static ol_obj_t sdcard_readblocks(ol_obj_t self_in, ol_obj_t start_block, ol_obj_t buf) {
    sdcardio_sdcard_obj_t *self = checked(self_in);
    uint32_t start = static_cast<uint32_t>(ol_obj_get_int(start_block));
    ol_buffer_info_t info;
    // The read fills this buffer, so it is requested as writable; a read-only object such as bytes
    // is refused before the card is touched.
    ol_get_buffer_raise(buf, &info, OL_BUFFER_WRITE);
    int r = common_hal_sdcardio_sdcard_readblocks(self, start, &info);
    // The sign is flipped to get the error number: a result of -5 raises OSError with 5.
    if (r < 0) {
        ol_raise_OSError(-r);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

static ol_obj_t sdcard_writeblocks(ol_obj_t self_in, ol_obj_t start_block, ol_obj_t buf) {
    sdcardio_sdcard_obj_t *self = checked(self_in);
    uint32_t start = static_cast<uint32_t>(ol_obj_get_int(start_block));
    ol_buffer_info_t info;
    // Data only flows out of this buffer, so read access is enough and bytes can be written
    // directly.
    ol_get_buffer_raise(buf, &info, OL_BUFFER_READ);
    int r = common_hal_sdcardio_sdcard_writeblocks(self, start, &info);
    if (r < 0) {
        ol_raise_OSError(-r);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

static ol_obj_t sdcard_sync(ol_obj_t self_in) {
    int r = common_hal_sdcardio_sdcard_sync(checked(self_in));
    if (r < 0) {
        ol_raise_OSError(-r);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

// Does not use checked(), so closing an object again, by hand or through __del__ after an explicit
// deinit(), reaches the deinit call instead of raising.
static ol_obj_t sdcard_deinit(ol_obj_t self_in) {
    common_hal_sdcardio_sdcard_deinit(ol_obj_to_ptr<sdcardio_sdcard_obj_t>(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

// deinit and __del__ share one function object, so explicit closing and collection take the same
// path.
constexpr ol_rom_map_elem_t sdcard_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_count), OL_ROM_PTR(&sdcard_count_obj)},
    {OL_ROM_QSTR(OL_QSTR_readblocks), OL_ROM_PTR(&sdcard_readblocks_obj)},
    {OL_ROM_QSTR(OL_QSTR_writeblocks), OL_ROM_PTR(&sdcard_writeblocks_obj)},
    {OL_ROM_QSTR(OL_QSTR_sync), OL_ROM_PTR(&sdcard_sync_obj)},
    {OL_ROM_QSTR(OL_QSTR_deinit), OL_ROM_PTR(&sdcard_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&sdcard_deinit_obj)},
};
OL_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(sdcardio_sdcard_type, OL_QSTR_SDCard, OL_TYPE_FLAG_NONE, make_new, sdcard_make_new,
                         locals_dict, &sdcard_locals_dict);

constexpr ol_rom_map_elem_t sdcardio_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_sdcardio)},
    {OL_ROM_QSTR(OL_QSTR_SDCard), OL_ROM_PTR(&sdcardio_sdcard_type)},
};
OL_DEFINE_CONST_DICT(sdcardio_module_globals, sdcardio_module_globals_table);
// In C++ a const object at namespace scope is local to its source file unless it was declared
// extern before, so this line has to precede the definition.
extern const ol_obj_module_t ol_module_sdcardio;
OL_DEFINE_CONST_MODULE(ol_module_sdcardio, sdcardio_module_globals);
