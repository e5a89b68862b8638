// Module objects and the registry of built-in modules. A module is its type
// word and its globals dict; built-in modules are constant records whose
// globals are fixed maps in flash, and are never entered in sys.modules.
// Modules loaded from files live in sys.modules under their dotted name.
#pragma once

#include "py/map.h"
#include "py/objfun.h"

extern const ol_obj_type_t ol_type_module;

// The entry of sys.modules for name, with a fresh module made (room for a
// module context, so a precompiled file can keep its tables in it) when the
// entry holds none yet.
ol_obj_module_t *ol_obj_new_module(qstr name);

// The built-in module of that name from the extensible or the fixed map, or
// null; `usys` names `sys`.
ol_obj_t ol_module_get_builtin(qstr name, bool extensible);

// Attributes that a constant module lets Python assign: keys is a list of
// interned-string numbers ended by 0, values the parallel state slots. A load
// sets dest[0]; a store or delete writes the slot and clears dest[0]. An attr
// not in keys leaves dest unchanged.
void ol_module_generic_attr(qstr attr, ol_obj_t *dest, const uint16_t *keys, ol_obj_t *values);

// The attributes of sys kept in the VM state (argv, modules, path).
void ol_module_sys_attr(qstr attr, ol_obj_t *dest);

// Fixed ordered maps from module name to module: the first always wins over
// files on sys.path, the second only when no file of that name is found.
extern const ol_map_t ol_builtin_module_map;
extern const ol_map_t ol_builtin_extensible_module_map;

// Constant modules that native code refers to.
extern const ol_obj_module_t ol_module_builtins;
extern const ol_obj_module_t ol_module_sys;
// The one module of the parser's compile-time module table.
extern const ol_obj_module_t ol_module_errno;

// A constant module over a constant globals dict (OL_DEFINE_CONST_DICT):
//   OL_DEFINE_CONST_MODULE(ol_module_gc, gc_globals);
#define OL_DEFINE_CONST_MODULE(module_name, globals_dict) \
    constexpr ol_obj_module_t module_name = {{&ol_type_module}, const_cast<ol_obj_dict_t *>(&(globals_dict))}
