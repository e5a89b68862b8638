// The (type, name) lookup cache: recording a lookup's dictionaries, answering
// from them again, and dropping entries whose type died.
#include "py/attrcache.h"

#include <cstdint>
#include <cstring>

#include "py/gc.h"
#include "py/heapcache.h"
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/qstr.h"

ol_attr_cache_entry_t ol_attr_cache[OL_ATTR_CACHE_SIZE];

// The heap addresses the entries hold (types and dictionaries) lie in
// [held_lo, held_hi): the collector's notice of a freed block, which comes
// with every freed table, is then mostly answered without a look at the
// entries.
static uintptr_t held_lo = UINTPTR_MAX;
static uintptr_t held_hi = 0;

static void hold(const void *p) {
    if (!gc_ptr_on_heap(p)) {
        return;
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < held_lo) {
        held_lo = a;
    }
    // A map lies inside its dict: one word past it covers what is read.
    if (a + sizeof(ol_map_t) > held_hi) {
        held_hi = a + sizeof(ol_map_t);
    }
}

ol_attr_cache_entry_t *ol_attr_cache_claim_slow(ol_attr_cache_entry_t *e, const ol_obj_type_t *type, qstr attr) {
    hold(type);
    e->type = type;
    e->attr = attr;
    e->hash = static_cast<uint8_t>(qstr_hash(attr));
    e->member_alloc = 0;
    e->member_home = 0;
    e->member_slot = 0;
    e->n_steps = 0;
    e->complete = false;
    e->own_table = false;
    return e;
}

bool ol_attr_cache_answer(ol_attr_cache_entry_t *e, const ol_obj_type_t **holder, ol_map_elem_t **elem) {
    ol_obj_t key = ol_obj_new_qstr(e->attr);
    size_t n = e->n_steps;
    for (size_t i = 0; i < n; i++) {
        ol_attr_cache_step_t *s = &e->steps[i];
        if (s->kind == OL_ATTR_STEP_CONSTANT) {
            if (s->alloc != 0) {
                *holder = s->type;
                *elem = &s->map->table[s->home];
                return true;
            }
            continue;
        }
        bool known;
        ol_map_elem_t *found = ol_attr_cache_probe(s->map, e->hash, &s->alloc, &s->home, &s->slot, key, &known);
        if (!known) {
            return false;
        }
        if (found != nullptr) {
            *holder = s->type;
            *elem = found;
            return true;
        }
    }
    if (n == 0 || !e->complete) {
        // The name was where the last step looked and has gone: what lies
        // beyond was never recorded.
        return false;
    }
    *elem = nullptr;
    return true;
}

namespace {

struct learner_t {
    ol_attr_cache_step_t steps[OL_ATTR_CACHE_STEPS];
    size_t n;
    ol_obj_t key;
    uint8_t hash;
};

enum walk_t { WALK_ON, WALK_FOUND, WALK_GIVE_UP };

// Records one dictionary: whether attr is there, in a form that can be read
// again without running Python code.
walk_t record_dict(learner_t *l, const ol_obj_type_t *type) {
    if (!OL_TYPE_HAS_SLOT(type, locals_dict) || l->n == OL_ATTR_CACHE_STEPS) {
        return WALK_GIVE_UP;
    }
    const ol_map_t *map = &OL_TYPE_GET_SLOT(type, locals_dict)->map;
    if (!map->all_keys_are_qstrs) {
        return WALK_GIVE_UP;
    }
    ol_attr_cache_step_t *s = &l->steps[l->n++];
    s->type = type;
    s->map = map;
    if (map->is_fixed && map->is_ordered) {
        // A constant table (a built-in type's methods): searched once.
        s->kind = OL_ATTR_STEP_CONSTANT;
        s->alloc = 0;
        for (size_t i = 0; i < map->used; i++) {
            if (map->table[i].key == l->key) {
                if (i > 255) {
                    return WALK_GIVE_UP;
                }
                s->alloc = 1;
                s->home = static_cast<uint8_t>(i);
                return WALK_FOUND;
            }
        }
        return WALK_ON;
    }
    s->kind = OL_ATTR_STEP_PROBE;
    s->alloc = 0;
    s->home = 0;
    s->slot = 0;
    bool known;
    ol_map_elem_t *found = ol_attr_cache_probe(map, l->hash, &s->alloc, &s->home, &s->slot, l->key, &known);
    if (!known) {
        return WALK_GIVE_UP;
    }
    return found != nullptr ? WALK_FOUND : WALK_ON;
}

// The class lookup's walk (py/objinstance.cpp) over run-time classes only:
// depth-first through the bases, left to right, object not searched. A
// built-in base, whose lookup also asks the instance's native part, ends the
// recording.
walk_t record_bases(learner_t *l, const ol_obj_type_t *type) {
    for (;;) {
        if (!ol_obj_is_instance_type(type)) {
            return WALK_GIVE_UP;
        }
        walk_t w = record_dict(l, type);
        if (w != WALK_ON) {
            return w;
        }
        if (!OL_TYPE_HAS_SLOT(type, parent) || OL_TYPE_GET_SLOT(type, parent) == nullptr) {
            return WALK_ON;
        }
        const ol_obj_base_t *parent = static_cast<const ol_obj_base_t *>(OL_TYPE_GET_SLOT(type, parent));
        if (parent->type == &ol_type_tuple) {
            const ol_obj_tuple_t *bases = reinterpret_cast<const ol_obj_tuple_t *>(parent);
            if (bases->len == 0) {
                return WALK_ON;
            }
            for (size_t i = 0; i + 1 < bases->len; i++) {
                const ol_obj_type_t *base = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[i]);
                if (base == &ol_type_object) {
                    continue;
                }
                w = record_bases(l, base);
                if (w != WALK_ON) {
                    return w;
                }
            }
            type = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[bases->len - 1]);
        } else {
            type = reinterpret_cast<const ol_obj_type_t *>(parent);
        }
        if (type == &ol_type_object) {
            return WALK_ON;
        }
    }
}

void store(const ol_obj_type_t *type, qstr attr, const learner_t *l, walk_t w) {
    ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    e->own_table = false;
    if (w == WALK_GIVE_UP) {
        e->n_steps = 0;
        return;
    }
    for (size_t i = 0; i < l->n; i++) {
        hold(l->steps[i].type);
        hold(l->steps[i].map);
    }
    std::memcpy(e->steps, l->steps, l->n * sizeof(ol_attr_cache_step_t));
    e->n_steps = static_cast<uint8_t>(l->n);
    e->complete = w == WALK_ON;
    // A probe step's size, once seen, is never 0 again: only a table that
    // has slots is probed.
    e->own_table = w == WALK_FOUND && l->n == 1 && l->steps[0].kind == OL_ATTR_STEP_PROBE &&
                   l->steps[0].alloc != 0 && attr != OL_QSTR___dict__;
}

void start(learner_t *l, qstr attr) {
    l->n = 0;
    l->key = ol_obj_new_qstr(attr);
    l->hash = static_cast<uint8_t>(qstr_hash(attr));
}

}  // namespace

void ol_attr_cache_learn_bases(const ol_obj_type_t *type, qstr attr) {
    learner_t l;
    start(&l, attr);
    store(type, attr, &l, record_bases(&l, type));
}

void ol_attr_cache_learn_own(const ol_obj_type_t *type, qstr attr) {
    learner_t l;
    start(&l, attr);
    walk_t w = record_dict(&l, type);
    store(type, attr, &l, w == WALK_FOUND ? WALK_FOUND : w == WALK_ON ? WALK_ON : WALK_GIVE_UP);
}

// ---------------------------------------------------------------------------
// The collector's notices. An entry points at its type and at dictionaries
// that its type keeps alive, so the type's death is the one that matters; the
// others are checked too, which costs nothing worth saving.

static bool within(const void *p, const void *lo, const void *hi) { return p >= lo && p < hi; }

void ol_attr_cache_forget(const void *lo, const void *hi) {
    if (reinterpret_cast<uintptr_t>(hi) <= held_lo || reinterpret_cast<uintptr_t>(lo) >= held_hi) {
        return;
    }
    for (ol_attr_cache_entry_t &e : ol_attr_cache) {
        if (e.type == nullptr) {
            continue;
        }
        bool gone = within(e.type, lo, hi);
        for (size_t i = 0; i < e.n_steps && !gone; i++) {
            gone = within(e.steps[i].type, lo, hi) || within(e.steps[i].map, lo, hi);
        }
        if (gone) {
            e.type = nullptr;
        }
    }
}

static bool died(const void *p) { return gc_ptr_on_heap(p) && !gc_ptr_in_use(p); }

void ol_attr_cache_after_sweep() {
    held_lo = UINTPTR_MAX;
    held_hi = 0;
    for (ol_attr_cache_entry_t &e : ol_attr_cache) {
        if (e.type == nullptr) {
            continue;
        }
        bool gone = died(e.type);
        for (size_t i = 0; i < e.n_steps && !gone; i++) {
            gone = died(e.steps[i].type);
        }
        if (gone) {
            e.type = nullptr;
            continue;
        }
        hold(e.type);
        for (size_t i = 0; i < e.n_steps; i++) {
            hold(e.steps[i].type);
            hold(e.steps[i].map);
        }
    }
}

void ol_attr_cache_reset() {
    std::memset(ol_attr_cache, 0, sizeof(ol_attr_cache));
    held_lo = UINTPTR_MAX;
    held_hi = 0;
}
