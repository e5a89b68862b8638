// The random module's Python face: seeding, bits, integer ranges, choice and
// floats over the firmware's generator.
#include "shared-module/random/__init__.h"

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"

namespace {

// start + step * k for a uniform k below count; 64-bit so that ranges
// spanning the whole 32-bit space neither overflow nor wrap.
ol_obj_t random_in_range(int64_t start, int64_t step, int64_t count) {
    // The draw picks a position in the range, and the multiplication turns it into a value: start
    // 10, step -3 and k = 2 give 4. Callers must reject empty ranges first, so count is at least 1
    // here.
    uint32_t k = shared_modules_random_below(static_cast<uint32_t>(count));
    return ol_obj_new_int_from_ll(start + step * static_cast<int64_t>(k));
}

}  // namespace

static ol_obj_t random_seed(ol_obj_t seed_in) {
    // The seed is reduced to 32 bits, so integers that differ only above bit 31 start the same
    // sequence.
    shared_modules_random_seed(static_cast<uint32_t>(ol_obj_get_int_truncated(seed_in)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

static ol_obj_t random_getrandbits(ol_obj_t k_in) {
    ol_int_t k = ol_obj_get_int(k_in);
    if (k < 0 || k > 32) {
        ol_raise_ValueError(nullptr);
    }
    // Zero bits have one possible value, so the generator is not advanced.
    if (k == 0) {
        return ol_obj_new_small_int(0);
    }
    // Shifting a 32-bit value by 32 is undefined in C++, so the full width gets its mask directly.
    // For k = 5 the mask is 31, which keeps the low five bits.
    uint32_t mask = k == 32 ? 0xffffffffu : (1u << k) - 1;
    return ol_obj_new_int_from_uint(shared_modules_random_getrandbits32() & mask);
}
OL_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

static ol_obj_t random_randrange(size_t n_args, const ol_obj_t *args) {
    int64_t start = 0;
    int64_t stop;
    if (n_args == 1) {
        // With a single argument that argument is the stop, and start stays 0.
        stop = ol_obj_get_int(args[0]);
    } else {
        start = ol_obj_get_int(args[0]);
        stop = ol_obj_get_int(args[1]);
    }
    if (n_args < 3) {
        // The stop is exclusive, so equal bounds describe an empty range and raise as well.
        if (start >= stop) {
            ol_raise_ValueError(OL_ERROR_TEXT("stop not reachable from start"));
        }
        return random_in_range(start, 1, stop - start);
    }
    int64_t step = ol_obj_get_int(args[2]);
    if (step == 0) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q step cannot be zero"), OL_QSTR_randrange);
    }
    // Division rounded up counts the values before the exclusive stop, with the rounding term
    // following the sign of step. For 0, 10, 3 it is 12 / 3 = 4 (0, 3, 6, 9); for 10, 0, -3 it is
    // -12 / -3 = 4 (10, 7, 4, 1). A step pointing away from stop gives zero or less and is refused
    // next.
    int64_t count = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    if (count <= 0) {
        ol_raise_ValueError(OL_ERROR_TEXT("invalid step"));
    }
    return random_in_range(start, step, count);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

static ol_obj_t random_randint(ol_obj_t a_in, ol_obj_t b_in) {
    int64_t a = ol_obj_get_int(a_in);
    int64_t b = ol_obj_get_int(b_in);
    if (b < a) {
        ol_raise_ValueError(nullptr);
    }
    // Both ends are included, hence the extra 1: randint(1, 6) has 6 candidates, and equal bounds
    // have one. The 64-bit operands keep b + 1 from overflowing at the top of the 32-bit range.
    return random_in_range(a, 1, b + 1 - a);
}
OL_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

static ol_obj_t random_choice(ol_obj_t seq) {
    ol_int_t len = ol_obj_get_int(ol_obj_len(seq));
    // An empty sequence leaves no index to draw, so it must be refused before the generator is
    // asked.
    if (len == 0) {
        ol_raise_IndexError(OL_ERROR_TEXT("empty sequence"));
    }
    ol_obj_t index = ol_obj_new_int(static_cast<ol_int_t>(shared_modules_random_below(static_cast<uint32_t>(len))));
    // The sentinel asks for a load, so any object with a length and integer subscripts works, not
    // just lists and tuples.
    return ol_obj_subscr(seq, index, OL_OBJ_SENTINEL);
}
OL_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

static ol_obj_t random_random() { return ol_obj_new_float(shared_modules_random_random()); }
OL_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

static ol_obj_t random_uniform(ol_obj_t a_in, ol_obj_t b_in) {
    ol_float_t a = ol_obj_get_float(a_in);
    ol_float_t b = ol_obj_get_float(b_in);
    // The bounds may come in either order, because the difference carries the sign: a = 10, b = 4
    // and a draw of 0.5 give 7.
    return ol_obj_new_float(a + (b - a) * shared_modules_random_random());
}
OL_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

constexpr ol_rom_map_elem_t random_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_random)},
    {OL_ROM_QSTR(OL_QSTR_seed), OL_ROM_PTR(&random_seed_obj)},
    {OL_ROM_QSTR(OL_QSTR_getrandbits), OL_ROM_PTR(&random_getrandbits_obj)},
    {OL_ROM_QSTR(OL_QSTR_randrange), OL_ROM_PTR(&random_randrange_obj)},
    {OL_ROM_QSTR(OL_QSTR_randint), OL_ROM_PTR(&random_randint_obj)},
    {OL_ROM_QSTR(OL_QSTR_choice), OL_ROM_PTR(&random_choice_obj)},
    {OL_ROM_QSTR(OL_QSTR_random), OL_ROM_PTR(&random_random_obj)},
    {OL_ROM_QSTR(OL_QSTR_uniform), OL_ROM_PTR(&random_uniform_obj)},
};
OL_DEFINE_CONST_DICT(random_globals, random_globals_table);
extern const ol_obj_module_t random_module;
OL_DEFINE_CONST_MODULE(random_module, random_globals);
