// The math module: single-precision library functions on any number that
// converts to a float. Only sqrt and log check their domain; the others
// return what the float functions give (NaN out of range).
#include <bit>
#include <cmath>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Wraps the single-precision C++ math functions for Python. Arguments are converted to floats, the
// work is done on floats, and the result is boxed as a float, int, bool or pair. Two macros
// generate the plain wrappers; functions with a domain check, an optional argument, a limited
// exponent or two results are written out. The constant table at the end ties each Python name to
// its function object.
[[noreturn]] void math_domain_error() { ol_raise_ValueError(OL_ERROR_TEXT("math domain error")); }

ol_obj_t float_result(ol_float_t f) { return ol_obj_new_float(f); }

// An argument as a float: a float word directly, anything else converted.
inline ol_float_t arg_float(ol_obj_t o) { return ol_obj_is_float(o) ? ol_obj_float_get(o) : ol_obj_get_float(o); }

ol_obj_t two_floats(ol_float_t a, ol_float_t b) {
    ol_obj_t items[2] = {ol_obj_new_float(a), ol_obj_new_float(b)};
    return ol_obj_new_tuple(2, items);
}

// pi/180 and 180/pi as the single floats the conversions multiply by.
constexpr ol_float_t RADIANS_PER_DEGREE = std::bit_cast<ol_float_t>(0x3C8EFA35u);
// std::bit_cast fixes the exact single and compiles only if ol_float_t is 32 bits wide.
constexpr ol_float_t DEGREES_PER_RADIAN = std::bit_cast<ol_float_t>(0x42652EE0u);

}  // namespace

// result is an expression over x that must itself build the object to return, which lets one macro
// serve float, int and bool results. The name is pasted into both the function and its _obj, and
// the globals table refers to the latter.
#define MATH_FUN_1(name, result)                                    \
    static ol_obj_t math_##name(ol_obj_t x_in) {                    \
        ol_float_t x = arg_float(x_in);                      \
        return result;                                              \
    }                                                               \
    OL_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name)

// x is converted before y, so when both arguments are bad the first is the one reported.
#define MATH_FUN_2(name, result)                                    \
    static ol_obj_t math_##name(ol_obj_t x_in, ol_obj_t y_in) {     \
        ol_float_t x = arg_float(x_in);                      \
        ol_float_t y = arg_float(y_in);                      \
        return result;                                              \
    }                                                               \
    OL_DEFINE_CONST_FUN_OBJ_2(math_##name##_obj, math_##name)

static ol_obj_t math_sqrt(ol_obj_t x_in) {
    ol_float_t x = arg_float(x_in);
    // NaN and -0.0 are not below zero, so they reach std::sqrt, which returns them as NaN and
    // -0.0.
    if (x < 0) {
        math_domain_error();
    }
    return float_result(std::sqrt(x));
}
OL_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

static ol_obj_t math_log(size_t n_args, const ol_obj_t *args) {
    ol_float_t x = arg_float(args[0]);
    // Zero is refused as well as negatives; NaN fails the comparison and yields NaN.
    if (x <= 0) {
        math_domain_error();
    }
    ol_float_t l = std::log(x);
    if (n_args == 1) {
        return float_result(l);
    }
    ol_float_t base = arg_float(args[1]);
    // Base 1 has logarithm 0 and would make the division below divide by zero. A base between 0
    // and 1 is allowed: log(8, 0.5) is about -3.
    if (base <= 0 || base == 1) {
        math_domain_error();
    }
    return float_result(l / std::log(base));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// There is no domain check here: pow(-8.0, 0.5) gives NaN.
MATH_FUN_2(pow, float_result(std::pow(x, y)));
MATH_FUN_1(exp, float_result(std::exp(x)));
MATH_FUN_1(cos, float_result(std::cos(x)));
MATH_FUN_1(sin, float_result(std::sin(x)));
MATH_FUN_1(tan, float_result(std::tan(x)));
MATH_FUN_1(acos, float_result(std::acos(x)));
MATH_FUN_1(asin, float_result(std::asin(x)));
MATH_FUN_1(atan, float_result(std::atan(x)));
// The macro's x is the ordinate here, being the first argument: atan2(1, 0) gives about pi/2.
MATH_FUN_2(atan2, float_result(std::atan2(x, y)));
// Gives an int, as floor and trunc do: -1.5 becomes -1 here, -2 with floor and -1 with trunc.
MATH_FUN_1(ceil, ol_obj_new_int_from_float(std::ceil(x)));
MATH_FUN_2(copysign, float_result(std::copysign(x, y)));
MATH_FUN_1(fabs, float_result(std::fabs(x)));
MATH_FUN_1(floor, ol_obj_new_int_from_float(std::floor(x)));
// The result takes the sign of x, unlike Python's % operator: fmod(-7, 3) is -1 where -7 % 3 is 2.
MATH_FUN_2(fmod, float_result(std::fmod(x, y)));
MATH_FUN_1(isfinite, ol_obj_new_bool(std::isfinite(x)));
MATH_FUN_1(isinf, ol_obj_new_bool(std::isinf(x)));
MATH_FUN_1(isnan, ol_obj_new_bool(std::isnan(x)));
MATH_FUN_1(trunc, ol_obj_new_int_from_float(std::trunc(x)));
MATH_FUN_1(radians, float_result(x * RADIANS_PER_DEGREE));
MATH_FUN_1(degrees, float_result(x * DEGREES_PER_RADIAN));

static ol_obj_t math_frexp(ol_obj_t x_in) {
    int e;
    // For a finite non-zero x the magnitude of m is at least 0.5 and below 1: 8.0 gives (0.5, 4),
    // since 0.5 * 2 ** 4 is 8. Zero gives (0.0, 0).
    ol_float_t m = std::frexp(arg_float(x_in), &e);
    ol_obj_t items[2] = {ol_obj_new_float(m), ol_obj_new_small_int(e)};
    return ol_obj_new_tuple(2, items);
}
OL_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

static ol_obj_t math_ldexp(ol_obj_t x_in, ol_obj_t i_in) {
    ol_float_t x = arg_float(x_in);
    // The exponent is read as a float and cut toward zero, so 2.9 counts as 2. It stays a float
    // until it has been limited, so 1e20 becomes 400 instead of overflowing the int.
    ol_float_t i = std::trunc(ol_obj_get_float(i_in));
    // Beyond +-400 every finite single is already infinite or zero.
    int n = i > 400 ? 400 : i < -400 ? -400 : static_cast<int>(i);
    return float_result(std::ldexp(x, n));
}
OL_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

static ol_obj_t math_modf(ol_obj_t x_in) {
    ol_float_t whole;
    // Both parts keep the sign of x: -3.25 gives (-0.25, -3.0), the fraction first.
    ol_float_t frac = std::modf(arg_float(x_in), &whole);
    return two_floats(frac, whole);
}
OL_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

// MATH_FUN_1 and MATH_FUN_2 generate a function object but no entry here, so a new function needs
// both before Python can find it.
constexpr ol_rom_map_elem_t math_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_math)},
    // e and pi rounded to single precision, as float words.
    {OL_ROM_QSTR(OL_QSTR_e), OL_ROM_WORD(ol_obj_from_word(0xC0ADF856))},
    {OL_ROM_QSTR(OL_QSTR_pi), OL_ROM_WORD(ol_obj_from_word(0xC0C90FDA))},
    {OL_ROM_QSTR(OL_QSTR_sqrt), OL_ROM_PTR(&math_sqrt_obj)},
    {OL_ROM_QSTR(OL_QSTR_pow), OL_ROM_PTR(&math_pow_obj)},
    {OL_ROM_QSTR(OL_QSTR_exp), OL_ROM_PTR(&math_exp_obj)},
    {OL_ROM_QSTR(OL_QSTR_log), OL_ROM_PTR(&math_log_obj)},
    {OL_ROM_QSTR(OL_QSTR_cos), OL_ROM_PTR(&math_cos_obj)},
    {OL_ROM_QSTR(OL_QSTR_sin), OL_ROM_PTR(&math_sin_obj)},
    {OL_ROM_QSTR(OL_QSTR_tan), OL_ROM_PTR(&math_tan_obj)},
    {OL_ROM_QSTR(OL_QSTR_acos), OL_ROM_PTR(&math_acos_obj)},
    {OL_ROM_QSTR(OL_QSTR_asin), OL_ROM_PTR(&math_asin_obj)},
    {OL_ROM_QSTR(OL_QSTR_atan), OL_ROM_PTR(&math_atan_obj)},
    {OL_ROM_QSTR(OL_QSTR_atan2), OL_ROM_PTR(&math_atan2_obj)},
    {OL_ROM_QSTR(OL_QSTR_ceil), OL_ROM_PTR(&math_ceil_obj)},
    {OL_ROM_QSTR(OL_QSTR_copysign), OL_ROM_PTR(&math_copysign_obj)},
    {OL_ROM_QSTR(OL_QSTR_fabs), OL_ROM_PTR(&math_fabs_obj)},
    {OL_ROM_QSTR(OL_QSTR_floor), OL_ROM_PTR(&math_floor_obj)},
    {OL_ROM_QSTR(OL_QSTR_fmod), OL_ROM_PTR(&math_fmod_obj)},
    {OL_ROM_QSTR(OL_QSTR_frexp), OL_ROM_PTR(&math_frexp_obj)},
    {OL_ROM_QSTR(OL_QSTR_ldexp), OL_ROM_PTR(&math_ldexp_obj)},
    {OL_ROM_QSTR(OL_QSTR_modf), OL_ROM_PTR(&math_modf_obj)},
    {OL_ROM_QSTR(OL_QSTR_isfinite), OL_ROM_PTR(&math_isfinite_obj)},
    {OL_ROM_QSTR(OL_QSTR_isinf), OL_ROM_PTR(&math_isinf_obj)},
    {OL_ROM_QSTR(OL_QSTR_isnan), OL_ROM_PTR(&math_isnan_obj)},
    {OL_ROM_QSTR(OL_QSTR_trunc), OL_ROM_PTR(&math_trunc_obj)},
    {OL_ROM_QSTR(OL_QSTR_radians), OL_ROM_PTR(&math_radians_obj)},
    {OL_ROM_QSTR(OL_QSTR_degrees), OL_ROM_PTR(&math_degrees_obj)},
};
OL_DEFINE_CONST_DICT(math_globals, math_globals_table);
extern const ol_obj_module_t ol_module_math;
OL_DEFINE_CONST_MODULE(ol_module_math, math_globals);
