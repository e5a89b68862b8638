// The test-only module `_faultinject`, built only where the heap's fault
// injection is (the test presets, never the release build): Python tests make
// the Nth heap allocation from now fail as if the heap were full, and collect
// at a point of their choosing, to run the paths taken when memory runs out.
#include "py/olconfig.h"

#if VELMORA_GC_FAULT_INJECTION
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// fail_alloc_after(n): the next n allocations succeed, the one after fails
// once; a negative n cancels. The run's end cancels it too.
static ol_obj_t faultinject_fail_alloc_after(ol_obj_t n_in) {
    ol_int_t n = ol_obj_get_int(n_in);
    gc_fail_alloc_after(n < 0 ? -1 : n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(faultinject_fail_alloc_after_obj, faultinject_fail_alloc_after);

// collect(): a collection now, whether automatic collection is on or off.
static ol_obj_t faultinject_collect() {
    gc_collect();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(faultinject_collect_obj, faultinject_collect);

constexpr ol_rom_map_elem_t faultinject_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR__faultinject)},
    {OL_ROM_QSTR(OL_QSTR_fail_alloc_after), OL_ROM_PTR(&faultinject_fail_alloc_after_obj)},
    {OL_ROM_QSTR(OL_QSTR_collect), OL_ROM_PTR(&faultinject_collect_obj)},
};
OL_DEFINE_CONST_DICT(faultinject_globals, faultinject_globals_table);
extern const ol_obj_module_t ol_module_faultinject;
OL_DEFINE_CONST_MODULE(ol_module_faultinject, faultinject_globals);
#endif
