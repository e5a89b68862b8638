// The gc module: explicit collection, switching automatic collection off and
// on, and the heap's free and used byte counts.
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/state.h"

// Lets Python code steer the collector and read the heap's figures. Disabling and enabling only
// write the flag gc_auto_collect_enabled in the shared memory state, which isenabled reads back;
// collect calls the collector directly and does not look at that flag. The two byte counts are
// taken afresh from gc_info at each call.
static ol_obj_t gc_collect_fun() {
    gc_collect();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_fun);

static ol_obj_t gc_disable_fun() {
    OL_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable_fun);

static ol_obj_t gc_enable_fun() {
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable_fun);

static ol_obj_t gc_isenabled_fun() { return ol_obj_new_bool(OL_STATE_MEM(gc_auto_collect_enabled) != 0); }
OL_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled_fun);

// Free bytes include what the port heap could still give a new area.
static ol_obj_t gc_mem_free_fun() {
    gc_info_t info;
    gc_info(&info);
    // With 1000 bytes free and 4000 more obtainable for a new area, the result is 5000.
    return ol_obj_new_int(static_cast<ol_int_t>(info.free + info.max_new_split));
}
OL_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free_fun);

static ol_obj_t gc_mem_alloc_fun() {
    gc_info_t info;
    gc_info(&info);
    // Only the used bytes, so this plus mem_free can exceed the heap's present size.
    return ol_obj_new_int(static_cast<ol_int_t>(info.used));
}
OL_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc_fun);

constexpr ol_rom_map_elem_t gc_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_gc)},
    {OL_ROM_QSTR(OL_QSTR_collect), OL_ROM_PTR(&gc_collect_obj)},
    {OL_ROM_QSTR(OL_QSTR_disable), OL_ROM_PTR(&gc_disable_obj)},
    {OL_ROM_QSTR(OL_QSTR_enable), OL_ROM_PTR(&gc_enable_obj)},
    {OL_ROM_QSTR(OL_QSTR_isenabled), OL_ROM_PTR(&gc_isenabled_obj)},
    {OL_ROM_QSTR(OL_QSTR_mem_free), OL_ROM_PTR(&gc_mem_free_obj)},
    {OL_ROM_QSTR(OL_QSTR_mem_alloc), OL_ROM_PTR(&gc_mem_alloc_obj)},
};
OL_DEFINE_CONST_DICT(gc_globals, gc_globals_table);
// A const object at namespace scope has internal linkage in C++ unless it is declared extern
// first.
extern const ol_obj_module_t ol_module_gc;
OL_DEFINE_CONST_MODULE(ol_module_gc, gc_globals);
