// Scope records: identifier lookup, closing over enclosing functions'
// variables, and the numbering of local slots. Free variables take the first
// slots because the closure passes its cells like leading positional arguments.
#include "py/scope.h"

#include <cstring>

// Identifier arrays start small and grow a few entries at a time: most scopes
// use a handful of names.
static constexpr uint16_t ID_INFO_INITIAL = 4;
static constexpr uint16_t ID_INFO_GROW = 6;

scope_t *scope_new(scope_kind_t kind, ol_parse_node_word_t pn, uint16_t emit_options) {
    static constexpr uint16_t kind_names[] = {
        OL_QSTR__lt_module_gt_, 0, OL_QSTR__lt_lambda_gt_, OL_QSTR__lt_listcomp_gt_,
        OL_QSTR__lt_dictcomp_gt_, OL_QSTR__lt_setcomp_gt_, OL_QSTR__lt_genexpr_gt_, 0,
    };
    scope_t *scope = m_new<scope_t>(1);
    scope->kind = kind;
    scope->pn = pn;
    scope->simple_name = kind_names[kind];
    // The raw-code record exists from the start so that parents can refer to
    // it as a child before its body is compiled.
    scope->raw_code = ol_emit_glue_new_raw_code();
    scope->emit_options = emit_options;
    scope->id_info_alloc = ID_INFO_INITIAL;
    scope->id_info = m_new<id_info_t>(ID_INFO_INITIAL);
    return scope;
}

void scope_free(scope_t *scope) {
    m_del(scope->id_info);
    m_del(scope);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind) {
    id_info_t *id = scope_find(scope, qst);
    if (id != nullptr) {
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        scope->id_info = m_renew(scope->id_info, scope->id_info_alloc + ID_INFO_GROW);
        scope->id_info_alloc += ID_INFO_GROW;
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// Marks the name in every scope from the parent out to the one that binds it.
static void scope_close_over_in_parents(scope_t *scope, qstr qst) {
    for (scope_t *s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        id_info_t *id = scope_find_or_add_id(s, qst, ID_INFO_KIND_UNDECIDED);
        if (id->kind == ID_INFO_KIND_UNDECIDED) {
            id->kind = ID_INFO_KIND_FREE;
            continue;
        }
        if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
        }
        return;
    }
}

void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    // Module-level names are reached as globals, never as cells.
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 == nullptr) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL ||
            id2->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            scope_close_over_in_parents(scope, id->qst);
        }
        return;
    }
}

void scope_compute_things(scope_t *scope) {
    // *name goes after the keyword-only parameters, which the binder expects
    // directly after the positional ones.
    if (scope->scope_flags & OL_SCOPE_FLAG_VARARGS) {
        id_info_t *last_plain = nullptr;
        for (int i = scope->id_info_len - 1; i >= 0; i--) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (last_plain != nullptr) {
                    id_info_t tmp = *last_plain;
                    *last_plain = *id;
                    *id = tmp;
                }
                break;
            }
            if (last_plain == nullptr && id->flags == ID_FLAG_IS_PARAM) {
                last_plain = id;
            }
        }
    }

    bool function_like = scope_kind_is_function_like(scope->kind);
    uint16_t n = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == OL_QSTR___class__) {
            continue;  // a slot only if it became a cell, below
        }
        if (function_like && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = n++;
        }
    }
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = n++;
        }
    }
    scope->num_locals = n;

    if (scope->parent == nullptr) {
        return;
    }
    uint16_t num_free = 0;
    scope_t *parent = scope->parent;
    for (size_t i = 0; i < parent->id_info_len; i++) {
        id_info_t *pid = &parent->id_info[i];
        if (pid->kind != ID_INFO_KIND_CELL && pid->kind != ID_INFO_KIND_FREE) {
            continue;
        }
        for (size_t j = 0; j < scope->id_info_len; j++) {
            id_info_t *id = &scope->id_info[j];
            if (id->kind == ID_INFO_KIND_FREE && id->qst == pid->qst) {
                id->local_num = num_free++;
            }
        }
    }
    if (num_free > 0) {
        for (size_t i = 0; i < scope->id_info_len; i++) {
            id_info_t *id = &scope->id_info[i];
            if (id->kind != ID_INFO_KIND_FREE || (id->flags & ID_FLAG_IS_PARAM)) {
                id->local_num += num_free;
            }
        }
        scope->num_pos_args += num_free;
        scope->num_locals += num_free;
    }
}
