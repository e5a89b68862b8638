// The time module: monotonic clocks, sleep, and conversions between seconds
// since 1970 and struct_time. The board has no real-time clock, so time()
// and localtime() without an argument refuse.
#include "shared-module/time/__init__.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"

namespace {

// The tuple, the type's field list, the array in time_localtime and both length checks rely on
// this one number.
constexpr size_t STRUCT_TIME_FIELDS = 9;
// 2000-01-01 00:00:00: conversions refuse earlier times.
constexpr uint32_t SECONDS_2000 = 946684800;

// Being noreturn, it lets time_time do without a return and lets time_localtime read args[0]
// straight after the call.
[[noreturn]] void no_rtc() { ol_raise_RuntimeError(OL_ERROR_TEXT("RTC is not supported on this board")); }

}  // namespace

// Declared ahead of its definition because the two refer to each other: new_struct_time needs the
// address of the type, and the type names struct_time_make_new, which calls new_struct_time.
extern const ol_rom_namedtuple_type_t<STRUCT_TIME_FIELDS> time_struct_time_type;

// Builds an ordinary tuple and then replaces its type pointer. This works because a named tuple
// instance has the layout of a tuple; the field names live in the type. The caller must supply
// nine items.
static ol_obj_t new_struct_time(const ol_obj_t *items) {
    ol_obj_t t = ol_obj_new_tuple(STRUCT_TIME_FIELDS, items);
    ol_obj_to_ptr<ol_obj_tuple_t>(t)->base.type = reinterpret_cast<const ol_obj_type_t *>(&time_struct_time_type);
    return t;
}

// struct_time(seq): one tuple or list of exactly nine items.
static ol_obj_t struct_time_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // Exactly one positional argument and no keywords: the nine values come as one sequence, not
    // as nine arguments.
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    size_t len;
    ol_obj_t *items;
    if (!ol_obj_tuple_or_list_items(args[0], &len, &items)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), OL_QSTR_value, OL_QSTR_tuple,
                                ol_obj_get_type_qstr(args[0]));
    }
    // Only the number of items is checked, not what they are. A struct_time of nine strings can be
    // created, and time_mktime raises when it converts them.
    ol_arg_validate_length(static_cast<ol_int_t>(len), STRUCT_TIME_FIELDS, OL_QSTR_value);
    return new_struct_time(items);
}

// The field names are matched to the items by position, so their order has to agree with the array
// in time_localtime and with the indexes in time_mktime. The initialisers are positional too, so
// the slots must keep the order that ol_namedtuple_slot_index describes.
constexpr ol_rom_namedtuple_type_t<STRUCT_TIME_FIELDS> time_struct_time_type = {
    {&ol_type_type},
    OL_TYPE_FLAG_EQ_ANY_TYPE,
    OL_QSTR_struct_time,
    ol_namedtuple_slot_index,
    {{.make_new = struct_time_make_new}, {.print = ol_obj_namedtuple_print},
     {.unary_op = ol_obj_tuple_unary_op}, {.binary_op = ol_obj_tuple_binary_op},
     {.attr = ol_obj_namedtuple_attr}, {.subscr = ol_obj_tuple_subscr}, {.getiter = ol_obj_tuple_getiter},
     {.parent = &ol_type_tuple}},
    STRUCT_TIME_FIELDS,
    {OL_QSTR_tm_year, OL_QSTR_tm_mon, OL_QSTR_tm_mday, OL_QSTR_tm_hour, OL_QSTR_tm_min, OL_QSTR_tm_sec,
     OL_QSTR_tm_wday, OL_QSTR_tm_yday, OL_QSTR_tm_isdst},
};

// A float holds a limited number of digits, so the steps between readings grow coarser the longer
// the board runs; time_monotonic_ns returns an integer and does not have this effect.
static ol_obj_t time_monotonic() {
    return ol_obj_new_float(static_cast<ol_float_t>(common_hal_time_monotonic_ms()) / 1000.0f);
}
OL_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

static ol_obj_t time_monotonic_ns() { return ol_obj_new_int_from_ull(common_hal_time_monotonic_ns()); }
OL_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

static ol_obj_t time_sleep(ol_obj_t seconds_in) {
    // Adding a half before truncating rounds to the nearest millisecond: 0.0126 s gives 12.6 + 0.5
    // = 13.1 and so 13 ms.
    ol_float_t ms = std::trunc(ol_obj_get_float(seconds_in) * 1000.0f + 0.5f);
    // Through the integer conversion, so a delay beyond a machine word or a
    // NaN raises that conversion's error.
    ol_int_t delay = ol_obj_get_int(ol_obj_new_int_from_float(ms));
    // Must come before the cast to unsigned, which would turn a negative delay into a wait of
    // weeks. For example, -0.01 s becomes -9 here and is refused.
    ol_arg_validate_int_min(delay, 0, OL_QSTR_seconds);
    common_hal_time_delay_ms(static_cast<uint32_t>(delay));
    // A keyboard interrupt that ended the delay surfaces here.
    ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

// Splits a count of seconds since 1970 into the nine fields. None is treated like a missing
// argument, which would mean the current time and so needs a clock.
static ol_obj_t time_localtime(size_t n_args, const ol_obj_t *args) {
    if (n_args == 0 || args[0] == ol_const_none) {
        no_rtc();
    }
    ol_obj_t secs = args[0];
    // The fraction is dropped, so 946684800.9 is the same second as 946684800.
    if (ol_obj_is_float(secs)) {
        secs = ol_obj_new_int_from_float(std::trunc(ol_obj_get_float(secs)));
    }
    uint64_t t;
    if (ol_obj_is_type(secs, &ol_type_int)) {
        // Beyond 32 bits is out of range like the times before 2000.
        t = ol_obj_int_is_negative(secs) || ol_obj_int_bit_length(secs) > 32
                ? 0
                : static_cast<uint32_t>(ol_obj_int_get_truncated(secs));
    } else {
        // Integers that are not heap objects come this way, and a value that is no number raises
        // in the conversion. Negative values become 0, as in the branch above, so that the one
        // test below rejects them.
        ol_int_t small = ol_obj_get_int(secs);
        t = small < 0 ? 0 : static_cast<uint64_t>(small);
    }
    // Also catches the zeros put in for values out of range. 946684799 is refused, and 946684800
    // gives midnight on 1 January 2000.
    if (t < SECONDS_2000) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("timestamp out of range for platform time_t"));
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(static_cast<uint32_t>(t), &tm);
    // The order is that of the field names in the type. The final -1 is tm_isdst, where a negative
    // value means that daylight saving is not known.
    ol_obj_t items[STRUCT_TIME_FIELDS] = {
        ol_obj_new_small_int(tm.tm_year), ol_obj_new_small_int(tm.tm_mon),  ol_obj_new_small_int(tm.tm_mday),
        ol_obj_new_small_int(tm.tm_hour), ol_obj_new_small_int(tm.tm_min),  ol_obj_new_small_int(tm.tm_sec),
        ol_obj_new_small_int(tm.tm_wday), ol_obj_new_small_int(tm.tm_yday), ol_obj_new_small_int(-1),
    };
    return new_struct_time(items);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

// The reverse of time_localtime: accepts a struct_time or a plain tuple and returns seconds since
// 1970.
static ol_obj_t time_mktime(ol_obj_t t) {
    // A struct_time is let through by its own type, and anything else has to be a tuple, so a list
    // is refused here although struct_time() accepts one.
    if (!ol_obj_is_type(t, reinterpret_cast<const ol_obj_type_t *>(&time_struct_time_type))) {
        ol_arg_validate_type(t, &ol_type_tuple, OL_QSTR_value);
    }
    size_t len;
    ol_obj_t *items;
    ol_obj_tuple_get(t, &len, &items);
    // A plain tuple can have any length, so this must precede the reads of items[0] to items[5].
    if (len != STRUCT_TIME_FIELDS) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                static_cast<int>(STRUCT_TIME_FIELDS), static_cast<int>(len));
    }
    ol_int_t year = ol_obj_get_int(items[0]);
    // Keeps to the same lower limit as time_localtime, so a result can be converted back.
    if (year < 2000) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("%q out of range"), OL_QSTR_tm_year);
    }
    // The first six items decide the result. Weekday, day of the year and the daylight saving flag
    // have to be present but are not read.
    int64_t secs = timeutils_mktime_1970(year, ol_obj_get_int(items[1]), ol_obj_get_int(items[2]),
                                         ol_obj_get_int(items[3]), ol_obj_get_int(items[4]), ol_obj_get_int(items[5]));
    // The seconds are an unsigned 32-bit count: dates it cannot hold are
    // refused, not wrapped.
    if (secs < 0 || secs > 0xffffffffLL) {
        // The last moment that fits is 2106-02-07 06:28:15, which is second 4294967295; one second
        // later raises.
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("%q out of range"), OL_QSTR_tm_year);
    }
    // Returned as an unsigned number, since dates from 2038-01-19 03:14:08 on exceed a signed
    // 32-bit integer.
    return ol_obj_new_int_from_uint(static_cast<uint32_t>(secs));
}
OL_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

// Stays callable, so a program gets a RuntimeError with a clear text and not an AttributeError.
static ol_obj_t time_time() { no_rtc(); }
OL_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

constexpr ol_rom_map_elem_t time_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_time)},
    {OL_ROM_QSTR(OL_QSTR_monotonic), OL_ROM_PTR(&time_monotonic_obj)},
    {OL_ROM_QSTR(OL_QSTR_sleep), OL_ROM_PTR(&time_sleep_obj)},
    {OL_ROM_QSTR(OL_QSTR_struct_time), OL_ROM_PTR(&time_struct_time_type)},
    {OL_ROM_QSTR(OL_QSTR_localtime), OL_ROM_PTR(&time_localtime_obj)},
    {OL_ROM_QSTR(OL_QSTR_mktime), OL_ROM_PTR(&time_mktime_obj)},
    {OL_ROM_QSTR(OL_QSTR_time), OL_ROM_PTR(&time_time_obj)},
    {OL_ROM_QSTR(OL_QSTR_monotonic_ns), OL_ROM_PTR(&time_monotonic_ns_obj)},
};
OL_DEFINE_CONST_DICT(time_globals, time_globals_table);
// Comes before the definition so that the const module object gets external linkage.
extern const ol_obj_module_t time_module;
OL_DEFINE_CONST_MODULE(time_module, time_globals);
