// The state of a run and name lookup in the local, global and built-in
// namespaces, plus the pending-exception word through which interrupts ask
// the interpreter to raise.
#include "py/runtime.h"

#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/nlr.h"
#include "py/state.h"

void ol_init() {
    qstr_reset();
    OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
    OL_STATE_THREAD(stop_iteration_arg) = OL_OBJ_NULL;
    ol_init_reserved_exceptions();
    OL_STATE_VM(ol_optimise_value) = 0;
    OL_STATE_VM(ol_loaded_modules_dict).base.type = &ol_type_dict;
    ol_obj_dict_init(&OL_STATE_VM(ol_loaded_modules_dict), 3);
    ol_obj_t dict_main = ol_obj_new_dict(1);
    OL_STATE_VM(dict_main) = ol_obj_to_ptr<ol_obj_dict_t>(dict_main);
    ol_obj_dict_store(dict_main, ol_obj_new_qstr(OL_QSTR___name__), ol_obj_new_qstr(OL_QSTR___main__));
    OL_STATE_THREAD(dict_locals) = OL_STATE_VM(dict_main);
    OL_STATE_THREAD(dict_globals) = OL_STATE_VM(dict_main);
    OL_STATE_VM(ol_module_builtins_override_dict) = nullptr;
    ol_obj_t empty = ol_obj_new_qstr(OL_QSTR_);
    OL_STATE_VM(ol_sys_path) = ol_obj_new_list(1, &empty);
    OL_STATE_VM(ol_sys_argv).base.type = &ol_type_list;
    ol_obj_list_init(&OL_STATE_VM(ol_sys_argv), 0);
}

void ol_deinit() {}

ol_obj_dict_t *ol_locals_get() { return OL_STATE_THREAD(dict_locals); }
void ol_locals_set(ol_obj_dict_t *d) { OL_STATE_THREAD(dict_locals) = d; }
ol_obj_dict_t *ol_globals_get() { return OL_STATE_THREAD(dict_globals); }
void ol_globals_set(ol_obj_dict_t *d) { OL_STATE_THREAD(dict_globals) = d; }

// ---------------------------------------------------------------------------
// Names.

// Where a name was last found in a namespace: a hint that proves itself, since
// a key sits in one slot of its map at most. It is taken only while the slot,
// read from the map's current table and within its slots, still holds the
// name; a removal, a resize, a cleared or freed map all change that slot or
// its bounds, so nothing needs to tell the hints. Misses (a builtin looked for
// in the globals first) take the map's own lookup.
namespace {
struct name_hint_t {
    const ol_map_t *map;
    ol_obj_t key;
    size_t index;
};
constexpr size_t NAME_HINTS = 32;
name_hint_t name_hints[NAME_HINTS];
}  // namespace

static ol_map_elem_t *lookup_name(ol_obj_dict_t *dict, qstr qst,
                                  ol_map_lookup_kind_t kind = OL_MAP_LOOKUP) {
    ol_map_t *map = &dict->map;
    ol_obj_t key = ol_obj_new_qstr(qst);
    name_hint_t *hint = &name_hints[(qst ^ (reinterpret_cast<uintptr_t>(map) >> 3)) % NAME_HINTS];
    size_t slots = map->is_ordered ? map->used : map->alloc;
    if (hint->map == map && hint->key == key && hint->index < slots && map->table[hint->index].key == key) {
        return &map->table[hint->index];
    }
    ol_map_elem_t *elem = ol_map_lookup(map, key, kind);
    if (elem != nullptr) {
        hint->map = map;
        hint->key = key;
        hint->index = static_cast<size_t>(elem - map->table);
    }
    return elem;
}

// A store into a module's namespace (the globals, or the locals when they are
// the same dict) as a dict store does it, through the hint when it holds.
static void store_global_name(ol_obj_dict_t *dict, qstr qst, ol_obj_t obj) {
    ol_ensure_not_fixed(dict);
    lookup_name(dict, qst, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = obj;
}

ol_obj_t ol_load_name(qstr qst) {
    if (OL_STATE_THREAD(dict_locals) != OL_STATE_THREAD(dict_globals)) {
        ol_map_elem_t *elem = lookup_name(OL_STATE_THREAD(dict_locals), qst);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return ol_load_global(qst);
}

ol_obj_t ol_load_global(qstr qst) {
    ol_map_elem_t *elem = lookup_name(OL_STATE_THREAD(dict_globals), qst);
    if (elem == nullptr && OL_STATE_VM(ol_module_builtins_override_dict) != nullptr) {
        elem = lookup_name(OL_STATE_VM(ol_module_builtins_override_dict), qst);
    }
    if (elem == nullptr) {
        elem = lookup_name(const_cast<ol_obj_dict_t *>(&ol_module_builtins_globals), qst);
    }
    if (elem == nullptr) {
        ol_raise_msg_varg(&ol_type_NameError, OL_ERROR_TEXT("name '%q' isn't defined"), qst);
    }
    return elem->value;
}

void ol_store_name(qstr qst, ol_obj_t obj) {
    if (OL_STATE_THREAD(dict_locals) == OL_STATE_THREAD(dict_globals)) {
        store_global_name(OL_STATE_THREAD(dict_globals), qst, obj);
        return;
    }
    // A class body's namespace, or exec's own locals: the dict's own store.
    ol_obj_dict_store(ol_obj_from_ptr(OL_STATE_THREAD(dict_locals)), ol_obj_new_qstr(qst), obj);
}

void ol_store_global(qstr qst, ol_obj_t obj) { store_global_name(OL_STATE_THREAD(dict_globals), qst, obj); }

// Deletion as a dict does it: a missing name raises KeyError with the name.
static void delete_name(ol_obj_dict_t *dict, qstr qst) {
    ol_ensure_not_fixed(dict);
    ol_obj_t key = ol_obj_new_qstr(qst);
    ol_map_elem_t *elem = ol_map_lookup(&dict->map, key, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        nlr_raise(ol_obj_new_exception_arg1(&ol_type_KeyError, key));
    }
    elem->value = OL_OBJ_NULL;
}

void ol_delete_name(qstr qst) { delete_name(OL_STATE_THREAD(dict_locals), qst); }
void ol_delete_global(qstr qst) { delete_name(OL_STATE_THREAD(dict_globals), qst); }

ol_obj_t ol_load_build_class() {
    if (OL_STATE_VM(ol_module_builtins_override_dict) != nullptr) {
        ol_map_elem_t *elem = lookup_name(OL_STATE_VM(ol_module_builtins_override_dict), OL_QSTR___build_class__);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    ol_map_elem_t *elem = lookup_name(const_cast<ol_obj_dict_t *>(&ol_module_builtins_globals), OL_QSTR___build_class__);
    if (elem == nullptr) {
        ol_raise_msg_varg(&ol_type_NameError, OL_ERROR_TEXT("name '%q' isn't defined"),
                          static_cast<qstr>(OL_QSTR___build_class__));
    }
    return elem->value;
}

// ---------------------------------------------------------------------------
// Pending exceptions.

void ol_sched_keyboard_interrupt() {
    ol_obj_t kbd = ol_kbd_exception();
    ol_obj_exception_clear_traceback(kbd);
    OL_STATE_THREAD(ol_pending_exception) = kbd;
}

void ol_handle_pending_internal(ol_handle_pending_behaviour_t behaviour) {
    if (behaviour == OL_HANDLE_PENDING_CALLBACKS_ONLY || OL_STATE_THREAD(ol_pending_exception) == OL_OBJ_NULL) {
        return;
    }
    // Taken and cleared in one atomic step, so an interrupt arriving between
    // the read and the clear cannot be lost.
    ol_obj_t exc = ol_obj_from_word(__atomic_exchange_n(
        reinterpret_cast<volatile uint32_t *>(&OL_STATE_THREAD(ol_pending_exception)), 0u, __ATOMIC_SEQ_CST));
    if (behaviour == OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS && exc != OL_OBJ_NULL) {
        nlr_raise(exc);
    }
}
