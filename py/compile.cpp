// The compile driver, scope framing and code generation for every rule of the
// parse tree. Every handler runs in all four passes: in the scope pass the
// emitter writes nothing but scopes and identifier kinds are settled; the
// later passes emit. Only the first SyntaxError is kept, with its line.
#include "py/compile.h"


#include <array>
#include <cstring>

#include "py/emit.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "py/vstr.h"

namespace {

// Turns a parse tree into bytecode. ol_compile_to_raw_code keeps a linked list with one scope per
// module, function, class, lambda or comprehension and runs compile_scope over it; compile_node
// recurses through the tree and picks a handler from a table by rule number. The handlers share
// one compiler_t with the current scope, the label counter, the loop targets and the handler
// depth, and call the emitter in the order the stack machine needs. A handler has to draw the same
// labels in each pass. Syntax errors are recorded, and raised once everything is released.
constexpr uint16_t LABEL_NONE = 0xffff;

// State shared by the handlers while one module is compiled. compile_scope resets the label
// counter, the loop targets and the handler depths for each scope and pass. have_star,
// num_dict_params and num_default_params are scratch for the parameter list at hand, and
// compile_funcdef_lambdef saves them, because a default value may itself contain a lambda.
// compile_error is OL_OBJ_NULL until the first error, and the driver's loops stop on it.
struct compiler_t {
    uint8_t is_repl;
    uint8_t pass;
    uint8_t have_star;
    ol_obj_t compile_error;
    size_t compile_error_line;
    // Restarts at 0 for each scope and pass, so the nth label drawn has to mean the same place in
    // each pass.
    unsigned next_label;
    uint16_t num_dict_params;
    uint16_t num_default_params;
    // Targets of the innermost loop, or LABEL_NONE outside a loop. In the general for loop
    // break_label also carries the OL_EMIT_BREAK_FROM_FOR flag.
    uint16_t break_label;
    uint16_t continue_label;
    // How many try, finally and with blocks are open at the current point. enter_handler raises
    // it, and its maximum becomes the scope's exc_stack_size.
    uint16_t cur_except_level;
    // The value of cur_except_level at the start of the innermost loop. The difference between the
    // two is the number of blocks a break or continue has to unwind.
    uint16_t break_continue_except_level;
    scope_t *scope_head;
    scope_t *scope_cur;
    emit_t *emit;
    ol_emit_common_t emit_common;
};

typedef ol_parse_node_struct_t pns_t;

inline pns_t *PNS(ol_parse_node_t pn) { return ol_parse_node_struct(pn); }
inline size_t NUM(const pns_t *pns) { return OL_PARSE_NODE_STRUCT_NUM_NODES(pns); }
inline uint8_t KIND(const pns_t *pns) { return OL_PARSE_NODE_STRUCT_KIND(pns); }
inline qstr LEAF_QSTR(ol_parse_node_t pn) { return static_cast<qstr>(OL_PARSE_NODE_LEAF_ARG(pn)); }

// Keeps the first error and ignores later ones, so a handler may carry on after reporting. The
// line comes from pn if that is a struct node. A leaf carries no line; compile_generic_all_nodes
// or the driver then supplies one from an enclosing node.
void compile_syntax_error(compiler_t *comp, ol_parse_node_t pn, ol_rom_error_text_t msg) {
    if (comp->compile_error != OL_OBJ_NULL) {
        return;
    }
    comp->compile_error = ol_obj_new_exception_msg(&ol_type_SyntaxError, msg);
    if (OL_PARSE_NODE_IS_STRUCT(pn) && comp->compile_error_line == 0) {
        comp->compile_error_line = PNS(pn)->source_line;
    }
}

unsigned comp_next_label(compiler_t *comp) { return comp->next_label++; }

emit_t *E(compiler_t *comp) { return comp->emit; }

// ---------------------------------------------------------------------------
// Names.

id_info_t *get_id_for_modification(scope_t *scope, qstr qst) {
    // Assignment settles the kind. A name that is new, or has only been read so far, becomes a
    // local in a function-like scope and an assigned implicit global in a module or class. A name
    // that is already local, free or explicitly global keeps its kind.
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = scope_kind_is_function_like(scope->kind) ? ID_INFO_KIND_LOCAL
                                                            : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
    return id;
}

// Picks the instruction form from the kind of the name. A local uses its slot directly, a cell or
// free variable goes through the cell in its slot, an explicit global uses the global form, and
// the rest are looked up by name at run time. A name without an entry counts as global in a
// function-like scope and as a by-name lookup elsewhere.
void id_op(compiler_t *comp, const ol_emit_method_table_id_ops_t *ops, qstr qst) {
    scope_t *scope = comp->scope_cur;
    id_info_t *id = scope_find(scope, qst);
    int kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
    if (scope->kind == SCOPE_CLASS && qst == OL_QSTR___class__) {
        // The class's own __class__ entry only holds the cell that its methods
        // close over, and has no slot of its own: the body's uses of the name
        // are ordinary class-namespace lookups.
    } else if (id != nullptr) {
        kind = id->kind;
    } else if (scope_kind_is_function_like(scope->kind)) {
        kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
    switch (kind) {
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            ops->global(E(comp), qst, OL_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            ops->local(E(comp), qst, id->local_num, OL_EMIT_IDOP_LOCAL_FAST);
            break;
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE:
            ops->local(E(comp), qst, id->local_num, OL_EMIT_IDOP_LOCAL_DEREF);
            break;
        default:
            ops->global(E(comp), qst, OL_EMIT_IDOP_GLOBAL_NAME);
            break;
    }
}

// In the scope pass the name operation still goes to the emitter, with the
// kind known so far: it writes nothing but enters the name into the module's
// string table, so strings are numbered in the order the source uses them.
void compile_load_id(compiler_t *comp, qstr qst) {
    // Reading adds an implicit-global entry at most. Whether the name really belongs to an
    // enclosing function is settled later, when the driver calls scope_check_to_close_over.
    if (comp->pass == OL_PASS_SCOPE) {
        scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    }
    id_op(comp, &ol_emit_bc_method_table_load_id_ops, qst);
}

void compile_store_id(compiler_t *comp, qstr qst) {
    if (comp->pass == OL_PASS_SCOPE) {
        get_id_for_modification(comp->scope_cur, qst);
    }
    id_op(comp, &ol_emit_bc_method_table_store_id_ops, qst);
}

void compile_delete_id(compiler_t *comp, qstr qst) {
    // A delete counts as a binding, as in Python: a name that a function only deletes is local to
    // that function.
    if (comp->pass == OL_PASS_SCOPE) {
        get_id_for_modification(comp->scope_cur, qst);
    }
    id_op(comp, &ol_emit_bc_method_table_delete_id_ops, qst);
}

// Loads the cell object itself (not its contents) from its slot.
void load_cell(compiler_t *comp, const id_info_t *id) {
    ol_emit_bc_load_local(E(comp), id->qst, id->local_num, OL_EMIT_IDOP_LOCAL_FAST);
}

// ---------------------------------------------------------------------------
// Scopes.

scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, ol_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        // New scopes go to the end of the list. The driver's scope pass walks this list while
        // scopes are being added to it, so appending is what makes it reach them, and it also puts
        // a parent ahead of its children.
        scope_t *s = comp->scope_head;
        while (s->next != nullptr) {
            s = s->next;
        }
        s->next = scope;
    }
    return scope;
}

// Cells of a closure, and the local numbers of cells, fit one byte each.
constexpr size_t CLOSURE_MAX_CELLS = 255;

// Makes the function or closure for scope, with n defaults already on the
// stack.
void close_over_variables_etc(compiler_t *comp, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_kw_defaults > 0) {
        scope->scope_flags |= OL_SCOPE_FLAG_DEFKWARGS;
    }
    // Written into the callee's scope while the enclosing scope is compiled. The parent comes
    // first in the list, so the callee's signature is settled before the callee's own code is
    // emitted.
    scope->num_def_pos_args = static_cast<uint16_t>(n_pos_defaults);
    size_t nfree = 0;
    // A module scope has no cells to hand over. For other scopes, each cell or free variable that
    // the callee uses as a free variable is pushed, in the order of the enclosing id_info. The
    // cells are pushed without names, so their position alone tells the callee which is which.
    if (comp->scope_cur->kind != SCOPE_MODULE) {
        scope_t *cur = comp->scope_cur;
        for (size_t i = 0; i < cur->id_info_len; i++) {
            const id_info_t *id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < scope->id_info_len; j++) {
                const id_info_t *id2 = &scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                    load_cell(comp, id);
                    nfree++;
                }
            }
        }
    }
    if (nfree > CLOSURE_MAX_CELLS) {
        // The closure instruction counts its cells in one byte.
        // The loaded cells still count as consumed, for a balanced stack.
        compile_syntax_error(comp, static_cast<ol_parse_node_t>(scope->pn), OL_ERROR_TEXT("too many variables closed over"));
        ol_emit_bc_adjust_stack_size(E(comp), 1 - static_cast<int>(nfree));
        return;
    }
    // Without captured variables a plain function is enough. A closure takes nfree cells from the
    // stack, which lie above the defaults.
    if (nfree == 0) {
        ol_emit_bc_make_function(E(comp), scope, n_pos_defaults, n_kw_defaults);
    } else {
        ol_emit_bc_make_closure(E(comp), scope, nfree, n_pos_defaults, n_kw_defaults);
    }
}

void compile_node(compiler_t *comp, ol_parse_node_t pn);

// Compiles the children in order. After each child, a recorded error that still has no line takes
// the line of that child, which covers errors reported on leaves.
void compile_generic_all_nodes(compiler_t *comp, pns_t *pns) {
    for (size_t i = 0; i < NUM(pns); i++) {
        compile_node(comp, pns->nodes[i]);
        if (comp->compile_error != OL_OBJ_NULL && comp->compile_error_line == 0 &&
            OL_PARSE_NODE_IS_STRUCT(pns->nodes[i])) {
            comp->compile_error_line = PNS(pns->nodes[i])->source_line;
        }
    }
}

size_t extract_list(ol_parse_node_t *pn, uint8_t kind, ol_parse_node_t **nodes) {
    return ol_parse_node_extract_list(pn, kind, nodes);
}

void compile_generic_tuple(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
    ol_emit_bc_build(E(comp), NUM(pns), OL_EMIT_BUILD_TUPLE);
}

// ---------------------------------------------------------------------------
// Conditions.

void c_if_cond(compiler_t *comp, ol_parse_node_t pn, bool jump_if, unsigned label) {
    // Compiles pn as a test that jumps to label when its truth equals jump_if and falls through
    // otherwise, with no value left on the stack. It recurses by itself for and, or and not,
    // bypassing the check in compile_node, so it needs a stack check of its own.
    ol_stack_check();
    // A constant condition turns into a jump or into nothing; its value is never pushed.
    if (ol_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            ol_emit_bc_jump(E(comp), label);
        }
        return;
    }
    if (ol_parse_node_is_const_true(pn)) {
        if (jump_if) {
            ol_emit_bc_jump(E(comp), label);
        }
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT(pn)) {
        pns_t *pns = PNS(pn);
        size_t n = NUM(pns);
        if (KIND(pns) == RULE_or_test || KIND(pns) == RULE_and_test) {
            bool is_or = KIND(pns) == RULE_or_test;
            // Here one operand can settle the outcome that is wanted, so each operand jumps to
            // label by itself: `a or b` with jump_if true jumps if a is true, and otherwise if b
            // is true.
            if (jump_if == is_or) {
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                // An operand that settles the test the other way has to get past the jump. For `a
                // or b` with jump_if false, a true goes to label2, right behind the test, and
                // label is reached only when a and b are both false.
                unsigned label2 = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                ol_emit_bc_label_assign(E(comp), label2);
            }
            return;
        }
        if (KIND(pns) == RULE_not_test_2) {
            // not costs no instruction in a condition: `not x` that jumps when true is x that
            // jumps when false.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    ol_emit_bc_pop_jump_if(E(comp), jump_if, label);
}

// ---------------------------------------------------------------------------
// Assignment targets.

enum assign_kind_t { ASSIGN_STORE, ASSIGN_AUG_LOAD, ASSIGN_AUG_STORE };

void c_assign(compiler_t *comp, ol_parse_node_t pn, assign_kind_t kind);

void c_assign_atom_expr(compiler_t *comp, pns_t *pns, assign_kind_t kind) {
    // pns is atom_expr_normal: the atom, then one trailer or a trailer list.
    if (OL_PARSE_NODE_IS_STRUCT(pns->nodes[1])) {
        pns_t *trailers = PNS(pns->nodes[1]);
        pns_t *last = trailers;
        // For an augmented store the container, and the index if there is one, are still on the
        // stack from the augmented load. Compiling them again would run their side effects twice,
        // as in `f()[g()] += 1`.
        if (kind != ASSIGN_AUG_STORE) {
            compile_node(comp, pns->nodes[0]);
        }
        if (KIND(trailers) == RULE_atom_expr_trailers) {
            // The trailers before the last one are plain loads that walk to the container: for
            // `a.b[0].c = v`, a, .b and [0] are loaded and just .c is stored to.
            size_t n = NUM(trailers);
            if (kind != ASSIGN_AUG_STORE) {
                for (size_t i = 0; i + 1 < n; i++) {
                    compile_node(comp, trailers->nodes[i]);
                }
            }
            last = PNS(trailers->nodes[n - 1]);
        }
        if (KIND(last) == RULE_trailer_bracket) {
            if (kind == ASSIGN_AUG_STORE) {
                // After the operator the stack is object, index, result. The rotation gives
                // result, object, index, the order in which a plain subscript store finds them.
                ol_emit_bc_rot_three(E(comp));
                ol_emit_bc_subscr(E(comp), OL_EMIT_SUBSCR_STORE);
            } else {
                compile_node(comp, last->nodes[0]);
                if (kind == ASSIGN_AUG_LOAD) {
                    // Leaves object and index beneath the loaded value for the ASSIGN_AUG_STORE
                    // half that follows the operator.
                    ol_emit_bc_dup_top_two(E(comp));
                    ol_emit_bc_subscr(E(comp), OL_EMIT_SUBSCR_LOAD);
                } else {
                    ol_emit_bc_subscr(E(comp), OL_EMIT_SUBSCR_STORE);
                }
            }
            return;
        }
        if (KIND(last) == RULE_trailer_period) {
            qstr attr = LEAF_QSTR(last->nodes[0]);
            if (kind == ASSIGN_AUG_LOAD) {
                ol_emit_bc_dup_top(E(comp));
                ol_emit_bc_attr(E(comp), attr, OL_EMIT_ATTR_LOAD);
            } else {
                if (kind == ASSIGN_AUG_STORE) {
                    // Object, result becomes result, object, because the attribute store takes the
                    // object from the top.
                    ol_emit_bc_rot_two(E(comp));
                }
                ol_emit_bc_attr(E(comp), attr, OL_EMIT_ATTR_STORE);
            }
            return;
        }
    }
    compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("can't assign to expression"));
}

constexpr size_t UNPACK_EX_MAX_COUNT = 255;

// Unpacks the value on the stack into num_tail targets, at most one of them starred. In `a, *b, c
// = v` the star is at index 1, so unpack_ex is told 1 before and 1 after. The targets are then
// assigned from left to right, which requires the unpack to leave the first target's value on top.
// With num_tail 0 the unpack is still emitted, so the value is consumed and its length checked.
void c_assign_tuple(compiler_t *comp, size_t num_tail, ol_parse_node_t *nodes_tail) {
    size_t have_star_index = static_cast<size_t>(-1);
    for (size_t i = 0; i < num_tail; i++) {
        if (OL_PARSE_NODE_IS_STRUCT_KIND(nodes_tail[i], RULE_star_expr)) {
            if (have_star_index == static_cast<size_t>(-1)) {
                have_star_index = i;
            } else {
                compile_syntax_error(comp, nodes_tail[i], OL_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
        }
    }
    if (have_star_index == static_cast<size_t>(-1)) {
        ol_emit_bc_unpack_sequence(E(comp), num_tail);
    } else if (have_star_index > UNPACK_EX_MAX_COUNT || num_tail - 1 - have_star_index > UNPACK_EX_MAX_COUNT) {
        // The star-unpack instruction counts each side in 8 bits.
        compile_syntax_error(comp, nodes_tail[have_star_index], OL_ERROR_TEXT("too many targets around *x in assignment"));
        return;
    } else {
        ol_emit_bc_unpack_ex(E(comp), have_star_index, num_tail - 1 - have_star_index);
    }
    for (size_t i = 0; i < num_tail; i++) {
        if (i == have_star_index) {
            // The star is taken off here because c_assign has no case for it: a star expression
            // that reaches c_assign by another way ends in its error.
            c_assign(comp, PNS(nodes_tail[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes_tail[i], ASSIGN_STORE);
        }
    }
}

// Stores the value on top of the stack into pn, recursing through c_assign_tuple for nested
// targets such as `(a, [b, c])`. The two augmented kinds are a pair used by compile_expr_stmt: the
// first loads the old value, the second stores the new one. List and tuple targets are accepted
// for a plain store only, so `a, b += x` is an error.
void c_assign(compiler_t *comp, ol_parse_node_t pn, assign_kind_t kind) {
    ol_stack_check();
    if (OL_PARSE_NODE_IS_ID(pn)) {
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, LEAF_QSTR(pn));
        } else {
            compile_store_id(comp, LEAF_QSTR(pn));
        }
        return;
    }
    if (!OL_PARSE_NODE_IS_STRUCT(pn)) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("can't assign to expression"));
        return;
    }
    pns_t *pns = PNS(pn);
    switch (KIND(pns)) {
        case RULE_atom_expr_normal:
            c_assign_atom_expr(comp, pns, kind);
            return;
        case RULE_testlist_star_expr:
        case RULE_exprlist:
            if (kind != ASSIGN_STORE) {
                break;
            }
            c_assign_tuple(comp, NUM(pns), pns->nodes);
            return;
        case RULE_atom_paren:
            if (kind != ASSIGN_STORE || OL_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                break;  // () cannot be a target
            }
            pn = pns->nodes[0];
            goto testlist_comp;
        case RULE_atom_bracket:
            if (kind != ASSIGN_STORE) {
                break;
            }
            if (OL_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                c_assign_tuple(comp, 0, nullptr);  // [] = x
                return;
            }
            pn = pns->nodes[0];
            // A single target in brackets has no testlist_comp node around it, so the child slot
            // of pns serves as an array of one.
            if (!OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp)) {
                c_assign_tuple(comp, 1, &pns->nodes[0]);  // [a] = x
                return;
            }
            goto testlist_comp;
        default:
            break;
    }
    compile_syntax_error(comp, pn, OL_ERROR_TEXT("can't assign to expression"));
    return;

testlist_comp: {
    pns_t *p = PNS(pn);
    // A comprehension has the same node kind as a list of two items and is recognised by a
    // comp_for as its second child. So `[x for x in y] = z` is refused while `[a, b] = z` passes.
    if (!OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp) ||
        (NUM(p) == 2 && OL_PARSE_NODE_IS_STRUCT_KIND(p->nodes[1], RULE_comp_for))) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("can't assign to expression"));
        return;
    }
    c_assign_tuple(comp, NUM(p), p->nodes);
}
}

// ---------------------------------------------------------------------------
// Function and lambda parameters.

void compile_scope_func_lambda_param(compiler_t *comp, ol_parse_node_t pn, uint8_t rule_name, uint8_t rule_star,
                                     uint8_t rule_dbl_star) {
    // Registers one parameter in the current scope, for def and lambda alike; the rule arguments
    // say which node kinds to expect. It is called in the scope pass only, because it counts
    // parameters and a second run would count them twice. The parameters are entered before the
    // body is compiled, and the search for self in a bare super() relies on meeting the first of
    // them first.
    scope_t *scope = comp->scope_cur;
    // **kwargs has to be the last parameter, so anything that follows it is an error.
    if (scope->scope_flags & OL_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("invalid syntax"));
        return;
    }
    qstr param_name = 0;
    uint8_t flags = ID_FLAG_IS_PARAM;
    if (OL_PARSE_NODE_IS_ID(pn)) {
        param_name = LEAF_QSTR(pn);
        // Behind a star the same form of parameter counts as keyword-only: `def f(a, *, b, c)`
        // gives one positional and two keyword-only parameters.
        if (comp->have_star) {
            scope->num_kwonly_args++;
        } else {
            scope->num_pos_args++;
        }
    } else {
        pns_t *pns = PNS(pn);
        if (KIND(pns) == rule_name) {
            param_name = LEAF_QSTR(pns->nodes[0]);
            if (comp->have_star) {
                scope->num_kwonly_args++;
            } else {
                scope->num_pos_args++;
            }
        } else if (KIND(pns) == rule_star) {
            if (comp->have_star) {
                compile_syntax_error(comp, pn, OL_ERROR_TEXT("invalid syntax"));
                return;
            }
            comp->have_star = true;
            if (OL_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                return;  // a bare *
            }
            scope->scope_flags |= OL_SCOPE_FLAG_VARARGS;
            flags |= ID_FLAG_IS_STAR_PARAM;
            ol_parse_node_t p = pns->nodes[0];
            // The name behind the star is either a bare identifier or the first child of a node.
            param_name = OL_PARSE_NODE_IS_ID(p) ? LEAF_QSTR(p) : LEAF_QSTR(PNS(p)->nodes[0]);
        } else {
            OL_ASSERT(KIND(pns) == rule_dbl_star);
            (void)rule_dbl_star;
            param_name = LEAF_QSTR(pns->nodes[0]);
            scope->scope_flags |= OL_SCOPE_FLAG_VARKEYWORDS;
            flags |= ID_FLAG_IS_DBL_STAR_PARAM;
        }
    }
    // A fresh entry comes back as UNDECIDED. Another kind means that an earlier parameter has
    // already taken the name, as in `def f(a, a)`.
    id_info_t *id = scope_find_or_add_id(scope, param_name, ID_INFO_KIND_UNDECIDED);
    if (id->kind != ID_INFO_KIND_UNDECIDED) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("argument name reused"));
        return;
    }
    id->kind = ID_INFO_KIND_LOCAL;
    id->flags = flags;
}

// Defaults of one parameter, compiled in the enclosing scope.
void compile_funcdef_lambdef_param(compiler_t *comp, ol_parse_node_t pn) {
    // Positional defaults stay on the stack one by one until they are packed into a tuple, while
    // keyword-only defaults go into a dict as they are met.
    ol_parse_node_t pn_id;
    ol_parse_node_t pn_equal = OL_PARSE_NODE_NULL;
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_typedargslist_star) ||
        OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_varargslist_star)) {
        // A bare and a named star make no difference here: in both cases the parameters that
        // follow are keyword-only.
        comp->have_star = true;
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_typedargslist_dbl_star) ||
        OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_varargslist_dbl_star)) {
        return;
    }
    if (OL_PARSE_NODE_IS_ID(pn)) {
        pn_id = pn;
    } else {
        pns_t *pns = PNS(pn);
        pn_id = pns->nodes[0];
        // The node of a def parameter has one more child than that of a lambda parameter, so its
        // default is child 2 instead of child 1.
        pn_equal = KIND(pns) == RULE_typedargslist_name ? pns->nodes[2] : pns->nodes[1];
    }
    if (OL_PARSE_NODE_IS_NULL(pn_equal)) {
        // `def f(a=1, b)` is an error but `def f(a=1, *, b)` is not: behind the star, a parameter
        // without a default is simply required.
        if (!comp->have_star && comp->num_default_params > 0) {
            compile_syntax_error(comp, pn, OL_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (comp->have_star) {
        comp->num_dict_params++;
        if (comp->num_dict_params == 1) {
            // The first keyword-only default: the positional defaults go
            // below the dict that collects the keyword-only ones.
            if (comp->num_default_params > 0) {
                ol_emit_bc_build(E(comp), comp->num_default_params, OL_EMIT_BUILD_TUPLE);
            } else {
                // Null stands for absent positional defaults, since the function is made from a
                // pair of words: the tuple or null, then the dict or null.
                ol_emit_bc_load_null(E(comp));
            }
            ol_emit_bc_build(E(comp), 0, OL_EMIT_BUILD_MAP);
        }
        // Value first and then key, the order in which store_map takes them;
        // compile_dictorsetmaker_item pushes its pair the same way.
        compile_node(comp, pn_equal);
        ol_emit_bc_load_const_str(E(comp), LEAF_QSTR(pn_id));
        ol_emit_bc_store_map(E(comp));
    } else {
        comp->num_default_params++;
        compile_node(comp, pn_equal);
    }
}

// Compiles the defaults and then makes the function for scope. The counters are cleared for this
// parameter list and put back at the end, because the def or lambda may stand inside the default
// of another one. After an error the function is not made, but the counters are still restored.
void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, ol_parse_node_t pn_params, uint8_t pn_list_kind) {
    uint8_t orig_have_star = comp->have_star;
    uint16_t orig_dict = comp->num_dict_params;
    uint16_t orig_default = comp->num_default_params;
    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    ol_parse_node_t *nodes;
    size_t n = extract_list(&pn_params, pn_list_kind, &nodes);
    for (size_t i = 0; i < n; i++) {
        compile_funcdef_lambdef_param(comp, nodes[i]);
    }
    if (comp->compile_error == OL_OBJ_NULL) {
        // Covers positional defaults without keyword-only ones. If there is a keyword-only
        // default, the tuple was already built when the first of them was met; with no defaults at
        // all nothing is pushed.
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            ol_emit_bc_build(E(comp), comp->num_default_params, OL_EMIT_BUILD_TUPLE);
            ol_emit_bc_load_null(E(comp));
        }
        close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    }
    comp->have_star = orig_have_star;
    comp->num_dict_params = orig_dict;
    comp->num_default_params = orig_default;
}

// Leaves the function on the stack and returns its name.
qstr compile_funcdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    // The scope is stored in a child slot of the funcdef node itself, so the later passes pick up
    // the scope made in the scope pass instead of making another.
    if (comp->pass == OL_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, reinterpret_cast<ol_parse_node_t>(pns), emit_options);
        s->simple_name = static_cast<uint16_t>(LEAF_QSTR(pns->nodes[0]));
        pns->nodes[4] = reinterpret_cast<ol_parse_node_t>(s);
    }
    scope_t *scope = reinterpret_cast<scope_t *>(pns->nodes[4]);
    compile_funcdef_lambdef(comp, scope, pns->nodes[1], RULE_typedargslist);
    return scope->simple_name;
}

void compile_trailer_paren_helper(compiler_t *comp, ol_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra);

// Emits a call of the build-class function whose first two arguments are the body, made into a
// function, and the class name; the bases and keywords from the parentheses follow. The 2 given to
// compile_trailer_paren_helper accounts for those two values, so `class C(A, B)` becomes a call
// with four positional arguments. The class is left on the stack for the caller to decorate or
// store.
qstr compile_classdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    if (comp->pass == OL_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, reinterpret_cast<ol_parse_node_t>(pns), emit_options);
        s->simple_name = static_cast<uint16_t>(LEAF_QSTR(pns->nodes[0]));
        pns->nodes[3] = reinterpret_cast<ol_parse_node_t>(s);
    }
    scope_t *scope = reinterpret_cast<scope_t *>(pns->nodes[3]);
    ol_emit_bc_load_build_class(E(comp));
    close_over_variables_etc(comp, scope, 0, 0);
    ol_emit_bc_load_const_str(E(comp), scope->simple_name);
    ol_parse_node_t args = pns->nodes[1];
    if (OL_PARSE_NODE_IS_STRUCT_KIND(args, RULE_classdef_2)) {
        args = OL_PARSE_NODE_NULL;  // empty parentheses: no bases
    }
    compile_trailer_paren_helper(comp, args, false, 2);
    return scope->simple_name;
}

void compile_funcdef(compiler_t *comp, pns_t *pns) {
    qstr name = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

void compile_classdef(compiler_t *comp, pns_t *pns) {
    qstr name = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

// Works like a def, except that the function object stays on the stack as the value of the
// expression. The scope is kept in child 2 of the node between passes.
void compile_lambdef(compiler_t *comp, pns_t *pns) {
    if (comp->pass == OL_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, reinterpret_cast<ol_parse_node_t>(pns),
                                        comp->scope_cur->emit_options);
        pns->nodes[2] = reinterpret_cast<ol_parse_node_t>(s);
    }
    scope_t *scope = reinterpret_cast<scope_t *>(pns->nodes[2]);
    compile_funcdef_lambdef(comp, scope, pns->nodes[0], RULE_varargslist);
}

// Pushes the decorators from top to bottom, then the function or class, and then emits one
// single-argument call per pushed decorator. With @a above @b the stack is a, b, f, so the calls
// make b(f) and then pass that result to a, and the name is bound at the very end. An
// ostrel.bytecode decorator pushes nothing and just selects the emit option, which is why n_plain
// is counted separately from n.
void compile_decorated(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t *decorators;
    size_t n = extract_list(&pns->nodes[0], RULE_decorators, &decorators);
    pns_t *body = PNS(pns->nodes[1]);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t n_plain = 0;
    for (size_t i = 0; i < n; i++) {
        pns_t *dec = PNS(decorators[i]);
        ol_parse_node_t *names;
        size_t n_names = extract_list(&dec->nodes[0], RULE_dotted_name, &names);
        if (LEAF_QSTR(names[0]) == OL_QSTR_ostrel) {
            if (n_names == 2 && LEAF_QSTR(names[1]) == OL_QSTR_bytecode && OL_PARSE_NODE_IS_NULL(dec->nodes[1])) {
                emit_options = OL_EMIT_OPT_BYTECODE;
            } else {
                compile_syntax_error(comp, decorators[i], OL_ERROR_TEXT("invalid ostrel decorator"));
            }
            continue;
        }
        compile_load_id(comp, LEAF_QSTR(names[0]));
        for (size_t j = 1; j < n_names; j++) {
            ol_emit_bc_attr(E(comp), LEAF_QSTR(names[j]), OL_EMIT_ATTR_LOAD);
        }
        if (!OL_PARSE_NODE_IS_NULL(dec->nodes[1])) {
            compile_node(comp, dec->nodes[1]);
        }
        n_plain++;
    }
    qstr name;
    if (KIND(body) == RULE_funcdef) {
        name = compile_funcdef_helper(comp, body, emit_options);
    } else if (KIND(body) == RULE_classdef) {
        name = compile_classdef_helper(comp, body, emit_options);
    } else {
        // async def
        pns_t *fn = PNS(body->nodes[0]);
        name = compile_funcdef_helper(comp, fn, emit_options);
        scope_t *s = reinterpret_cast<scope_t *>(fn->nodes[4]);
        // The function object has been made by now, but its body is compiled on a later turn of
        // the driver, so the flags are in time for it.
        s->scope_flags |= OL_SCOPE_FLAG_GENERATOR | OL_SCOPE_FLAG_ASYNC;
    }
    for (size_t i = 0; i < n_plain; i++) {
        ol_emit_bc_call_function(E(comp), 1, 0, 0);
    }
    compile_store_id(comp, name);
}

// ---------------------------------------------------------------------------
// Simple statements.

void c_del_stmt(compiler_t *comp, ol_parse_node_t pn) {
    // Handles one target and recurses for a list of them, in parentheses or not. It loads
    // everything up to the last trailer and applies the delete to that one: `del a.b[0]` loads a.b
    // and deletes item 0. A call, a literal or an empty pair of parentheses falls through to the
    // error.
    if (OL_PARSE_NODE_IS_ID(pn)) {
        compile_delete_id(comp, LEAF_QSTR(pn));
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_expr_normal) && OL_PARSE_NODE_IS_STRUCT(PNS(pn)->nodes[1])) {
        pns_t *pns = PNS(pn);
        pns_t *trailers = PNS(pns->nodes[1]);
        compile_node(comp, pns->nodes[0]);
        pns_t *last = trailers;
        if (KIND(trailers) == RULE_atom_expr_trailers) {
            size_t n = NUM(trailers);
            for (size_t i = 0; i + 1 < n; i++) {
                compile_node(comp, trailers->nodes[i]);
            }
            last = PNS(trailers->nodes[n - 1]);
        }
        if (KIND(last) == RULE_trailer_bracket) {
            compile_node(comp, last->nodes[0]);
            ol_emit_bc_subscr(E(comp), OL_EMIT_SUBSCR_DELETE);
            return;
        }
        if (KIND(last) == RULE_trailer_period) {
            ol_emit_bc_attr(E(comp), LEAF_QSTR(last->nodes[0]), OL_EMIT_ATTR_DELETE);
            return;
        }
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_paren)) {
        ol_parse_node_t inner = PNS(pn)->nodes[0];
        if (OL_PARSE_NODE_IS_STRUCT_KIND(inner, RULE_testlist_comp)) {
            pns_t *p = PNS(inner);
            if (!(NUM(p) == 2 && OL_PARSE_NODE_IS_STRUCT_KIND(p->nodes[1], RULE_comp_for))) {
                for (size_t i = 0; i < NUM(p); i++) {
                    c_del_stmt(comp, p->nodes[i]);
                }
                return;
            }
        }
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_exprlist)) {
        for (size_t i = 0; i < NUM(PNS(pn)); i++) {
            c_del_stmt(comp, PNS(pn)->nodes[i]);
        }
        return;
    }
    compile_syntax_error(comp, pn, OL_ERROR_TEXT("can't delete expression"));
}

void compile_del_stmt(compiler_t *comp, pns_t *pns) { c_del_stmt(comp, pns->nodes[0]); }

void compile_break_cont_stmt(compiler_t *comp, pns_t *pns) {
    uint16_t label = KIND(pns) == RULE_break_stmt ? comp->break_label : comp->continue_label;
    if (label == LABEL_NONE) {
        compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // Unwinds the blocks entered since the loop began. A break within a try within the loop passes
    // 1; a break directly in the loop body passes 0, even if the whole loop stands in a try.
    ol_emit_bc_unwind_jump(E(comp), label, comp->cur_except_level - comp->break_continue_except_level);
}

void compile_return_stmt(compiler_t *comp, pns_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (OL_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        // The constant numbered 1 is None, so a bare return gives None.
        ol_emit_bc_load_const_tok(E(comp), 1);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    ol_emit_bc_return_value(E(comp));
}

// The yield expression leaves the value sent back in on the stack; as a statement it has no use
// for it, hence the pop.
void compile_yield_stmt(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ol_emit_bc_pop_top(E(comp));
}

void compile_raise_stmt(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t arg = pns->nodes[0];
    if (OL_PARSE_NODE_IS_NULL(arg)) {
        // The operand is the number of values taken from the stack: 0 raises the active exception
        // again, 1 is `raise x`, and 2 is `raise x from y`, with x pushed first.
        ol_emit_bc_raise_varargs(E(comp), 0);
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_raise_stmt_arg)) {
        compile_node(comp, PNS(arg)->nodes[0]);
        compile_node(comp, PNS(arg)->nodes[1]);
        ol_emit_bc_raise_varargs(E(comp), 2);
    } else {
        compile_node(comp, arg);
        ol_emit_bc_raise_varargs(E(comp), 1);
    }
}

// The names of a dotted_name node joined with dots, as one interned string.
qstr dotted_name_join(pns_t *dotted) {
    vstr_t vstr;
    vstr_init(&vstr, 16);
    for (size_t i = 0; i < NUM(dotted); i++) {
        if (i > 0) {
            vstr_add_byte(&vstr, '.');
        }
        size_t len;
        const byte *d = qstr_data(LEAF_QSTR(dotted->nodes[i]), &len);
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(d), len);
    }
    // Interning comes before the buffer is cleared, since the characters are read from it. The
    // names a, b and c give one string a.b.c.
    qstr joined = qstr_from_strn(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return joined;
}

// Imports the dotted name; returns the qstr of the first name, and leaves the
// top-level module on the stack (or, with as_attrs, the innermost one).
qstr do_import_name(compiler_t *comp, ol_parse_node_t pn, bool as_attrs) {
    // The import takes a level, 0 for an absolute import, and a list of names, here None. With
    // None, importing a.b yields the package a, and `import a.b` binds that. For `import a.b as c`
    // the attribute b is therefore loaded from a before c is bound.
    ol_emit_bc_load_const_small_int(E(comp), 0);
    ol_emit_bc_load_const_tok(E(comp), 1);
    if (OL_PARSE_NODE_IS_ID(pn)) {
        qstr q = LEAF_QSTR(pn);
        ol_emit_bc_import(E(comp), q, OL_EMIT_IMPORT_NAME);
        return q;
    }
    pns_t *pns = PNS(pn);
    ol_emit_bc_import(E(comp), dotted_name_join(pns), OL_EMIT_IMPORT_NAME);
    if (as_attrs) {
        for (size_t i = 1; i < NUM(pns); i++) {
            ol_emit_bc_attr(E(comp), LEAF_QSTR(pns->nodes[i]), OL_EMIT_ATTR_LOAD);
        }
    }
    return LEAF_QSTR(pns->nodes[0]);
}

void compile_dotted_as_name(compiler_t *comp, ol_parse_node_t pn) {
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dotted_as_name)) {
        pns_t *pns = PNS(pn);
        do_import_name(comp, pns->nodes[0], true);
        compile_store_id(comp, LEAF_QSTR(pns->nodes[1]));
    } else {
        compile_store_id(comp, do_import_name(comp, pn, false));
    }
}

void compile_import_name(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], RULE_dotted_as_names, &nodes);
    for (size_t i = 0; i < n; i++) {
        compile_dotted_as_name(comp, nodes[i]);
    }
}

void compile_import_from(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t pn_import_source = pns->nodes[0];
    size_t import_level = 0;
    ol_parse_node_t pn_rel;
    // The source is dots alone, dots followed by a name, or a name alone. With dots alone
    // pn_import_source becomes null and the module name stays as initialised.
    if (OL_PARSE_NODE_IS_TOKEN(pn_import_source) || OL_PARSE_NODE_IS_STRUCT_KIND(pn_import_source,
                                                                                 RULE_one_or_more_period_or_ellipsis)) {
        pn_rel = pn_import_source;
        pn_import_source = OL_PARSE_NODE_NULL;
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(pn_import_source, RULE_import_from_2b)) {
        pn_rel = PNS(pn_import_source)->nodes[0];
        pn_import_source = PNS(pn_import_source)->nodes[1];
    } else {
        pn_rel = OL_PARSE_NODE_NULL;
    }
    if (!OL_PARSE_NODE_IS_NULL(pn_rel)) {
        ol_parse_node_t *dots;
        size_t n = extract_list(&pn_rel, RULE_one_or_more_period_or_ellipsis, &dots);
        for (size_t i = 0; i < n; i++) {
            // Each dot is one level, and an ellipsis token stands for three dots at once, so the
            // four dots in `from ....m import x` count as 3 + 1 = 4 levels.
            import_level += OL_PARSE_NODE_IS_TOKEN_KIND(dots[i], OL_TOKEN_ELLIPSIS) ? 3 : 1;
        }
    }

    // The module name as one interned string; from . import x imports "".
    qstr mod_name = OL_QSTR_;
    if (!OL_PARSE_NODE_IS_NULL(pn_import_source)) {
        if (OL_PARSE_NODE_IS_ID(pn_import_source)) {
            mod_name = LEAF_QSTR(pn_import_source);
        } else {
            mod_name = dotted_name_join(PNS(pn_import_source));
        }
    }

    ol_parse_node_t names = pns->nodes[1];
    if (OL_PARSE_NODE_IS_TOKEN_KIND(names, OL_TOKEN_OP_STAR)) {
        // A star import creates names at run time, whereas a function's local slots are fixed at
        // compile time, so it is accepted in a module scope only.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("import * not at module level"));
            return;
        }
        ol_emit_bc_load_const_small_int(E(comp), static_cast<ol_int_t>(import_level));
        ol_emit_bc_load_const_str(E(comp), OL_QSTR__star_);
        ol_emit_bc_build(E(comp), 1, OL_EMIT_BUILD_TUPLE);
        ol_emit_bc_import(E(comp), mod_name, OL_EMIT_IMPORT_NAME);
        ol_emit_bc_import(E(comp), 0, OL_EMIT_IMPORT_STAR);
        return;
    }
    ol_emit_bc_load_const_small_int(E(comp), static_cast<ol_int_t>(import_level));
    ol_parse_node_t *nodes;
    size_t n = extract_list(&names, RULE_import_as_names, &nodes);
    for (size_t i = 0; i < n; i++) {
        ol_emit_bc_load_const_str(E(comp), LEAF_QSTR(PNS(nodes[i])->nodes[0]));
    }
    ol_emit_bc_build(E(comp), n, OL_EMIT_BUILD_TUPLE);
    ol_emit_bc_import(E(comp), mod_name, OL_EMIT_IMPORT_NAME);
    // The same names that went into the tuple are now fetched one by one. IMPORT_FROM leaves the
    // module on the stack beneath the fetched value, which the store consumes, so a single pop
    // after the loop removes the module.
    for (size_t i = 0; i < n; i++) {
        pns_t *item = PNS(nodes[i]);
        qstr id = LEAF_QSTR(item->nodes[0]);
        ol_emit_bc_import(E(comp), id, OL_EMIT_IMPORT_FROM);
        compile_store_id(comp, OL_PARSE_NODE_IS_NULL(item->nodes[1]) ? id : LEAF_QSTR(item->nodes[1]));
    }
    ol_emit_bc_pop_top(E(comp));
}

void compile_declare_global(compiler_t *comp, ol_parse_node_t pn, id_info_t *id) {
    // A name already read or assigned in this scope has another kind by now, so `x = 1` followed
    // by `global x` is an error, while a repeated `global x` passes.
    if (id->kind != ID_INFO_KIND_UNDECIDED && id->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    // The module's own entry for the name is switched as well, so module code and this scope
    // address the variable with the same form of instruction.
    id_info_t *gid = scope_find_global(comp->scope_cur, id->qst);
    if (gid != nullptr) {
        gid->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

void compile_declare_nonlocal(compiler_t *comp, ol_parse_node_t pn, id_info_t *id) {
    // The entry is made an implicit global because that is the kind scope_check_to_close_over
    // resolves. If an enclosing function binds the name, the entry changes kind; if it is
    // unchanged afterwards, there was no such binding. The enclosing scopes have been through
    // their own scope pass before this one, so their bindings are complete.
    if (id->kind == ID_INFO_KIND_UNDECIDED) {
        id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
        scope_check_to_close_over(comp->scope_cur, id);
        if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            compile_syntax_error(comp, pn, OL_ERROR_TEXT("no binding for nonlocal found"));
        }
    } else if (id->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("identifier redefined as nonlocal"));
    }
}

void compile_global_nonlocal_stmt(compiler_t *comp, pns_t *pns) {
    // The declarations change identifier kinds and emit no code. Later passes skip them, since by
    // then the kinds are settled and the checks were made for undecided names.
    if (comp->pass != OL_PASS_SCOPE) {
        return;
    }
    bool is_global = KIND(pns) == RULE_global_stmt;
    ol_parse_node_t pn = reinterpret_cast<ol_parse_node_t>(pns);
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    ol_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], RULE_name_list, &nodes);
    for (size_t i = 0; i < n; i++) {
        id_info_t *id = scope_find_or_add_id(comp->scope_cur, LEAF_QSTR(nodes[i]), ID_INFO_KIND_UNDECIDED);
        if (is_global) {
            compile_declare_global(comp, pn, id);
        } else {
            compile_declare_nonlocal(comp, pn, id);
        }
    }
}

void compile_assert_stmt(compiler_t *comp, pns_t *pns) {
    unsigned l_end = comp_next_label(comp);
    // Jumps past the raise if the condition holds, so the message is evaluated on failure only.
    // Without a message the AssertionError class itself is raised.
    c_if_cond(comp, pns->nodes[0], true, l_end);
    ol_emit_bc_load_global(E(comp), OL_QSTR_AssertionError, OL_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!OL_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        ol_emit_bc_call_function(E(comp), 1, 0, 0);
    }
    ol_emit_bc_raise_varargs(E(comp), 1);
    ol_emit_bc_label_assign(E(comp), l_end);
}

// ---------------------------------------------------------------------------
// Compound statements.

void compile_if_stmt(compiler_t *comp, pns_t *pns) {
    unsigned l_end = comp_next_label(comp);
    // The first branch, then the elifs; a constant-true condition ends the
    // statement, a constant-false one drops its branch.
    ol_parse_node_t *elifs;
    size_t n_elif = extract_list(&pns->nodes[2], RULE_if_stmt_elif_list, &elifs);
    for (size_t i = 0; i <= n_elif; i++) {
        ol_parse_node_t cond = i == 0 ? pns->nodes[0] : PNS(elifs[i - 1])->nodes[0];
        ol_parse_node_t body = i == 0 ? pns->nodes[1] : PNS(elifs[i - 1])->nodes[1];
        // A dropped branch is not compiled in any pass. Names assigned in it therefore do not
        // become local through it, and a yield in it does not turn the function into a generator.
        if (ol_parse_node_is_const_false(cond)) {
            continue;
        }
        bool always = ol_parse_node_is_const_true(cond);
        unsigned l_fail = comp_next_label(comp);
        c_if_cond(comp, cond, false, l_fail);
        compile_node(comp, body);
        // The remaining elifs and the else cannot be reached and are not compiled. l_end still has
        // to be assigned, because earlier branches may already jump to it.
        if (always) {
            ol_emit_bc_label_assign(E(comp), l_fail);
            ol_emit_bc_label_assign(E(comp), l_end);
            return;
        }
        // The jump over the rest is left out when nothing follows: a plain if falls from its body
        // straight to l_end.
        if (i < n_elif || !OL_PARSE_NODE_IS_NULL(pns->nodes[3])) {
            ol_emit_bc_jump(E(comp), l_end);
        }
        ol_emit_bc_label_assign(E(comp), l_fail);
    }
    compile_node(comp, pns->nodes[3]);
    ol_emit_bc_label_assign(E(comp), l_end);
}

// Saves the enclosing loop's targets in local variables of the handler and installs fresh ones, so
// loops nest along with the handlers' recursion. It also declares break_label and continue_label,
// which the code after it uses; it can therefore appear once in a block and needs the end macro in
// that same block.
#define START_BREAK_CONTINUE_BLOCK                                        \
    uint16_t old_break_label = comp->break_label;                         \
    uint16_t old_continue_label = comp->continue_label;                   \
    uint16_t old_break_continue_except_level = comp->break_continue_except_level; \
    unsigned break_label = comp_next_label(comp);                         \
    unsigned continue_label = comp_next_label(comp);                      \
    comp->break_label = static_cast<uint16_t>(break_label);               \
    comp->continue_label = static_cast<uint16_t>(continue_label);         \
    comp->break_continue_except_level = comp->cur_except_level;

// Stands ahead of the else part, so that a break or continue written there refers to the enclosing
// loop. The local break_label remains usable afterwards, for the assignment of the label.
#define END_BREAK_CONTINUE_BLOCK                                   \
    comp->break_label = old_break_label;                           \
    comp->continue_label = old_continue_label;                     \
    comp->break_continue_except_level = old_break_continue_except_level;

// The test is placed at the bottom: the loop is entered by a jump to continue_label, and each
// further turn costs one conditional jump. A constant-true loop needs no entry jump, and c_if_cond
// turns its test into a plain jump to the top. For a constant-false condition nothing but the else
// part is compiled.
void compile_while_stmt(compiler_t *comp, pns_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    if (!ol_parse_node_is_const_false(pns->nodes[0])) {
        unsigned top_label = comp_next_label(comp);
        if (!ol_parse_node_is_const_true(pns->nodes[0])) {
            ol_emit_bc_jump(E(comp), continue_label);
        }
        ol_emit_bc_label_assign(E(comp), top_label);
        compile_node(comp, pns->nodes[1]);
        ol_emit_bc_label_assign(E(comp), continue_label);
        c_if_cond(comp, pns->nodes[0], true, top_label);
    }
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[2]);
    // Assigned behind the else part, so a break skips it while a normal end of the loop runs into
    // it.
    ol_emit_bc_label_assign(E(comp), break_label);
}

bool is_small_int_const(ol_parse_node_t pn) { return OL_PARSE_NODE_IS_SMALL_INT(pn); }

// for var in range(start, end, step): a counter on the stack, no iterator.
void compile_for_stmt_optimised_range(compiler_t *comp, ol_parse_node_t pn_var, ol_parse_node_t pn_start,
                                      ol_parse_node_t pn_end, ol_parse_node_t pn_step, ol_parse_node_t pn_body,
                                      ol_parse_node_t pn_else) {
    START_BREAK_CONTINUE_BLOCK
    unsigned top_label = comp_next_label(comp);
    unsigned entry_label = comp_next_label(comp);
    // A constant end is pushed anew for each test and takes no lasting slot. Any other end
    // expression is evaluated once and kept on the stack beneath the counter.
    bool end_on_stack = !is_small_int_const(pn_end);
    if (end_on_stack) {
        compile_node(comp, pn_end);
    }
    compile_node(comp, pn_start);
    ol_emit_bc_jump(E(comp), entry_label);
    ol_emit_bc_label_assign(E(comp), top_label);
    // The loop variable receives a copy, so the body may assign or delete it without disturbing
    // the count.
    ol_emit_bc_dup_top(E(comp));
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);
    ol_emit_bc_label_assign(E(comp), continue_label);
    compile_node(comp, pn_step);
    ol_emit_bc_binary_op(E(comp), OL_BINARY_OP_INPLACE_ADD);
    ol_emit_bc_label_assign(E(comp), entry_label);
    if (end_on_stack) {
        // With end, i on the stack, duplicating both gives end, i, end, i, and the swap turns the
        // upper two into i, end, the order the comparison needs. The lower two stay for the next
        // turn.
        ol_emit_bc_dup_top_two(E(comp));
        ol_emit_bc_rot_two(E(comp));
    } else {
        ol_emit_bc_dup_top(E(comp));
        compile_node(comp, pn_end);
    }
    // A falling range goes on while the counter is more than end: range(3, 0, -1) runs the body
    // for 3, 2 and 1 and stops at 0. compile_for_stmt lets only a non-zero small int through as
    // the step, so the sign is known here.
    bool step_negative = OL_PARSE_NODE_LEAF_SMALL_INT(pn_step) < 0;
    ol_emit_bc_binary_op(E(comp), step_negative ? OL_BINARY_OP_MORE : OL_BINARY_OP_LESS);
    ol_emit_bc_pop_jump_if(E(comp), true, top_label);
    END_BREAK_CONTINUE_BLOCK
    if (!OL_PARSE_NODE_IS_NULL(pn_else)) {
        unsigned end_label = comp_next_label(comp);
        // The counter, and the end if it is kept, are popped before the else part, because a break
        // or continue in there leaves for an outer loop and would not remove them.
        ol_emit_bc_pop_top(E(comp));
        if (end_on_stack) {
            ol_emit_bc_pop_top(E(comp));
        }
        compile_node(comp, pn_else);
        ol_emit_bc_jump(E(comp), end_label);
        // A break arrives with the counter (and the end) still on the stack.
        ol_emit_bc_adjust_stack_size(E(comp), end_on_stack ? 2 : 1);
        ol_emit_bc_label_assign(E(comp), break_label);
        ol_emit_bc_pop_top(E(comp));
        if (end_on_stack) {
            ol_emit_bc_pop_top(E(comp));
        }
        ol_emit_bc_label_assign(E(comp), end_label);
        return;
    }
    ol_emit_bc_label_assign(E(comp), break_label);
    ol_emit_bc_pop_top(E(comp));
    if (end_on_stack) {
        ol_emit_bc_pop_top(E(comp));
    }
}

void compile_for_stmt(compiler_t *comp, pns_t *pns) {
    // The counting loop: for name in range(...) with 1 to 3 plain positional
    // arguments and a non-zero constant step.
    if (OL_PARSE_NODE_IS_ID(pns->nodes[0]) && OL_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_atom_expr_normal)) {
        pns_t *call = PNS(pns->nodes[1]);
        if (OL_PARSE_NODE_IS_ID(call->nodes[0]) && LEAF_QSTR(call->nodes[0]) == OL_QSTR_range &&
            OL_PARSE_NODE_IS_STRUCT_KIND(call->nodes[1], RULE_trailer_paren)) {
            ol_parse_node_t pn_args = PNS(call->nodes[1])->nodes[0];
            ol_parse_node_t *args;
            size_t n_args = extract_list(&pn_args, RULE_arglist, &args);
            // The null test leaves a range() without arguments to the general loop, where the call
            // itself can fail at run time.
            bool plain = n_args >= 1 && n_args <= 3 && !OL_PARSE_NODE_IS_NULL(pn_args);
            for (size_t i = 0; plain && i < n_args; i++) {
                // Starred arguments, keywords, generator expressions and := arguments have these
                // node kinds. They need a real call, so the counting loop is not used for them.
                if (OL_PARSE_NODE_IS_STRUCT(args[i]) &&
                    (KIND(PNS(args[i])) == RULE_arglist_star || KIND(PNS(args[i])) == RULE_arglist_dbl_star ||
                     KIND(PNS(args[i])) == RULE_argument)) {
                    plain = false;
                }
            }
            if (plain && OL_PARSE_NODE_IS_STRUCT_KIND(pn_args, RULE_arglist) && n_args == 1) {
                plain = false;  // range(x,): keep the general loop
            }
            if (plain) {
                ol_parse_node_t pn_start = ol_parse_node_new_small_int(0);
                ol_parse_node_t pn_end = args[0];
                ol_parse_node_t pn_step = ol_parse_node_new_small_int(1);
                if (n_args >= 2) {
                    pn_start = args[0];
                    pn_end = args[1];
                }
                bool ok = true;
                if (n_args == 3) {
                    pn_step = args[2];
                    // The direction of the comparison is chosen at compile time, so the step has
                    // to be a known small int. A step of 0 has no direction and goes to the
                    // general loop, where range itself deals with it.
                    ok = OL_PARSE_NODE_IS_SMALL_INT(pn_step) && OL_PARSE_NODE_LEAF_SMALL_INT(pn_step) != 0;
                }
                if (ok) {
                    compile_for_stmt_optimised_range(comp, pns->nodes[0], pn_start, pn_end, pn_step, pns->nodes[2],
                                                     pns->nodes[3]);
                    return;
                }
            }
        }
    }

    // The break target receives the OL_EMIT_BREAK_FROM_FOR flag next, which tells the unwind jump
    // that it leaves a loop with an iterator on the stack. The local break_label stays without the
    // flag and is the one assigned at the end.
    START_BREAK_CONTINUE_BLOCK
    comp->break_label |= OL_EMIT_BREAK_FROM_FOR;
    unsigned pop_label = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);
    // true asks for the iteration state to be kept on the value stack, as the comprehension loops
    // also do; the delegating yields pass false.
    ol_emit_bc_get_iter(E(comp), true);
    ol_emit_bc_label_assign(E(comp), continue_label);
    // Goes to pop_label once the iterator is exhausted. for_iter_end there settles the stack after
    // the iterator, before the else part is compiled.
    ol_emit_bc_for_iter(E(comp), pop_label);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    ol_emit_bc_jump(E(comp), continue_label);
    ol_emit_bc_label_assign(E(comp), pop_label);
    ol_emit_bc_for_iter_end(E(comp));
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[3]);
    ol_emit_bc_label_assign(E(comp), break_label);
}

// Counts one more open block and keeps the maximum for the scope, which must be enough for the
// deepest nesting in the frame. It is called right after the block's setup instruction; the
// matching decrement is written out in each handler, ahead of end_finally.
void enter_handler(compiler_t *comp) {
    comp->cur_except_level++;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

// Lays out the body, the clauses and the else part, in that order. The body ends with a jump to
// success_label, so the else part runs only if nothing was raised, and outside this try's
// protection. A clause that finishes jumps to l2, past the else. An exception that no clause
// matches arrives at end_finally, which raises it again. cur_except_level stays raised throughout
// the clauses, because the handler's entry is still active there and a break out of a clause has
// to unwind it too.
void compile_try_except(compiler_t *comp, ol_parse_node_t pn_body, size_t n_except, ol_parse_node_t *pn_excepts,
                        ol_parse_node_t pn_else) {
    unsigned l1 = comp_next_label(comp);
    unsigned success_label = comp_next_label(comp);
    ol_emit_bc_setup_block(E(comp), l1, OL_EMIT_SETUP_BLOCK_EXCEPT);
    enter_handler(comp);
    compile_node(comp, pn_body);
    ol_emit_bc_pop_except_jump(E(comp), success_label);
    ol_emit_bc_label_assign(E(comp), l1);
    ol_emit_bc_start_except_handler(E(comp));
    unsigned l2 = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        pns_t *clause = PNS(pn_excepts[i]);
        qstr qstr_exception_local = 0;
        unsigned end_finally_label = comp_next_label(comp);
        if (OL_PARSE_NODE_IS_NULL(clause->nodes[0])) {
            // An except without a type matches any exception, so clauses behind it could not be
            // reached; it is accepted as the last one only.
            if (i + 1 != n_except) {
                compile_syntax_error(comp, pn_excepts[i], OL_ERROR_TEXT("default 'except' must be last"));
                comp->cur_except_level--;
                return;
            }
        } else {
            ol_parse_node_t pns_exception_expr = clause->nodes[0];
            if (OL_PARSE_NODE_IS_STRUCT_KIND(pns_exception_expr, RULE_try_stmt_as_name)) {
                qstr_exception_local = LEAF_QSTR(PNS(pns_exception_expr)->nodes[1]);
                pns_exception_expr = PNS(pns_exception_expr)->nodes[0];
            }
            // The match consumes its operands, so it is given a copy: on a mismatch the next
            // clause has to find the exception on the stack again.
            ol_emit_bc_dup_top(E(comp));
            compile_node(comp, pns_exception_expr);
            ol_emit_bc_binary_op(E(comp), OL_BINARY_OP_EXCEPTION_MATCH);
            ol_emit_bc_pop_jump_if(E(comp), false, end_finally_label);
        }
        unsigned l3 = 0;
        if (qstr_exception_local != 0) {
            compile_store_id(comp, qstr_exception_local);
            l3 = comp_next_label(comp);
            // `except E as e` wraps the clause's body in a finally block, so that e is removed
            // whichever way the body is left: by reaching its end, by a return or break, or by a
            // new exception.
            ol_emit_bc_setup_block(E(comp), l3, OL_EMIT_SETUP_BLOCK_FINALLY);
            enter_handler(comp);
        } else {
            ol_emit_bc_pop_top(E(comp));
        }
        compile_node(comp, clause->nodes[1]);
        if (qstr_exception_local != 0) {
            ol_emit_bc_load_const_tok(E(comp), 1);
            ol_emit_bc_label_assign(E(comp), l3);
            // Entered with a pair (data, marker) by a return or unwind jump.
            ol_emit_bc_adjust_stack_size(E(comp), 1);
            // None is stored first so that the delete finds a bound name even if the body has
            // already run `del e`.
            ol_emit_bc_load_const_tok(E(comp), 1);
            compile_store_id(comp, qstr_exception_local);
            ol_emit_bc_adjust_stack_size(E(comp), -1);
            compile_delete_id(comp, qstr_exception_local);
            comp->cur_except_level--;
            ol_emit_bc_end_finally(E(comp));
        }
        ol_emit_bc_pop_except_jump(E(comp), l2);
        ol_emit_bc_label_assign(E(comp), end_finally_label);
        ol_emit_bc_adjust_stack_size(E(comp), 1);  // the unmatched exception is still there
    }
    comp->cur_except_level--;
    ol_emit_bc_end_finally(E(comp));
    ol_emit_bc_end_except_handler(E(comp));
    ol_emit_bc_label_assign(E(comp), success_label);
    compile_node(comp, pn_else);
    ol_emit_bc_label_assign(E(comp), l2);
}

// Three routes meet at l_finally_block: normal completion with the None pushed here, an exception
// with the exception object, and a return or jump with its two words. end_finally tells them apart
// by what is on the stack and continues accordingly. If there are except clauses, the whole
// try-except with its else becomes the protected body, so the finally part also runs after an
// error in a clause.
void compile_try_finally(compiler_t *comp, ol_parse_node_t pn_body, size_t n_except, ol_parse_node_t *pn_except,
                         ol_parse_node_t pn_else, ol_parse_node_t pn_finally) {
    unsigned l_finally_block = comp_next_label(comp);
    ol_emit_bc_setup_block(E(comp), l_finally_block, OL_EMIT_SETUP_BLOCK_FINALLY);
    enter_handler(comp);
    if (n_except == 0) {
        compile_node(comp, pn_body);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_except, pn_else);
    }
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_label_assign(E(comp), l_finally_block);
    // A return or jump enters the finally body with two words (value or
    // destination, and the marker) where the None above accounts for one.
    ol_emit_bc_adjust_stack_size(E(comp), 1);
    compile_node(comp, pn_finally);
    ol_emit_bc_adjust_stack_size(E(comp), -1);
    comp->cur_except_level--;
    ol_emit_bc_end_finally(E(comp));
}

// Sorts out the shapes of what follows the body: a finally alone, a single except clause or a list
// of them, or one node holding the excepts, the else and the finally. In the last shape the else
// and the finally can each be null, and a null finally leads to the plain try-except.
void compile_try_stmt(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t pn2 = pns->nodes[1];
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn2, RULE_try_stmt_finally)) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, OL_PARSE_NODE_NULL, PNS(pn2)->nodes[0]);
        return;
    }
    ol_parse_node_t pn_excepts = pn2;
    ol_parse_node_t pn_else = OL_PARSE_NODE_NULL;
    ol_parse_node_t pn_finally = OL_PARSE_NODE_NULL;
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn2, RULE_try_stmt_except_and_more)) {
        pn_excepts = PNS(pn2)->nodes[0];
        pn_else = PNS(pn2)->nodes[1];
        pn_finally = PNS(pn2)->nodes[2];
    }
    ol_parse_node_t *excepts;
    size_t n_except = extract_list(&pn_excepts, RULE_try_stmt_except_list, &excepts);
    if (OL_PARSE_NODE_IS_NULL(pn_finally)) {
        compile_try_except(comp, pns->nodes[0], n_except, excepts, pn_else);
    } else {
        compile_try_finally(comp, pns->nodes[0], n_except, excepts, pn_else, PNS(pn_finally)->nodes[0]);
    }
}

// Compiles one item and recurses for the rest, so `with a, b:` nests b within a and leaves b
// first. The block is set up after the context expression and before the target is assigned: an
// error in the expression is not covered, while a failing assignment to the target already passes
// through the cleanup. With no items left, the body itself is compiled.
void compile_with_stmt_helper(compiler_t *comp, size_t n, ol_parse_node_t *nodes, ol_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_end = comp_next_label(comp);
    if (OL_PARSE_NODE_IS_STRUCT_KIND(nodes[0], RULE_with_item)) {
        pns_t *item = PNS(nodes[0]);
        compile_node(comp, item->nodes[0]);
        ol_emit_bc_setup_block(E(comp), l_end, OL_EMIT_SETUP_BLOCK_WITH);
        enter_handler(comp);
        c_assign(comp, item->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        ol_emit_bc_setup_block(E(comp), l_end, OL_EMIT_SETUP_BLOCK_WITH);
        enter_handler(comp);
        // Without a target the value obtained on entering is not needed, and popping it leaves the
        // stack as the assignment would.
        ol_emit_bc_pop_top(E(comp));
    }
    compile_with_stmt_helper(comp, n - 1, nodes + 1, body);
    ol_emit_bc_with_cleanup(E(comp), l_end);
    comp->cur_except_level--;
    ol_emit_bc_end_finally(E(comp));
}

void compile_with_stmt(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t *nodes;
    size_t n = extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

// await of a method of TOS: call it and delegate to its iterator.
void compile_await_method(compiler_t *comp, qstr method) {
    ol_emit_bc_load_method(E(comp), method, false);
    ol_emit_bc_call_method(E(comp), 0, 0, 0);
    // The result of the call is turned into an iterator and delegated to, with None as the first
    // value sent. The awaited result ends up in place of the object on which the method was looked
    // up, so a caller that needs the object again has to duplicate it beforehand.
    ol_emit_bc_get_iter(E(comp), false);
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_yield(E(comp), 1);
}

// Spelled out with simpler instructions: __aiter__() is called once, and each turn awaits
// __anext__() within a try and takes StopAsyncIteration as the end. The body is compiled after
// that try is closed, at try_else_label, so a StopAsyncIteration raised by the body is not
// mistaken for the end of the loop. The iterator stays on the stack all the while; the last pop
// removes it, both after exhaustion and after a break.
void compile_async_for_stmt(compiler_t *comp, pns_t *pns) {
    unsigned while_else_label = comp_next_label(comp);
    unsigned try_exception_label = comp_next_label(comp);
    unsigned try_else_label = comp_next_label(comp);
    unsigned try_finally_label = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);
    ol_emit_bc_load_method(E(comp), OL_QSTR___aiter__, false);
    ol_emit_bc_call_method(E(comp), 0, 0, 0);
    START_BREAK_CONTINUE_BLOCK
    ol_emit_bc_label_assign(E(comp), continue_label);
    ol_emit_bc_setup_block(E(comp), try_exception_label, OL_EMIT_SETUP_BLOCK_EXCEPT);
    enter_handler(comp);
    ol_emit_bc_dup_top(E(comp));
    compile_await_method(comp, OL_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    ol_emit_bc_pop_except_jump(E(comp), try_else_label);
    ol_emit_bc_label_assign(E(comp), try_exception_label);
    ol_emit_bc_start_except_handler(E(comp));
    ol_emit_bc_dup_top(E(comp));
    ol_emit_bc_load_global(E(comp), OL_QSTR_StopAsyncIteration, OL_EMIT_IDOP_GLOBAL_GLOBAL);
    ol_emit_bc_binary_op(E(comp), OL_BINARY_OP_EXCEPTION_MATCH);
    // Another exception goes to try_finally_label, where end_finally raises it again. A match
    // drops the exception and leaves by while_else_label, so the else part runs after exhaustion
    // but not after a break.
    ol_emit_bc_pop_jump_if(E(comp), false, try_finally_label);
    ol_emit_bc_pop_top(E(comp));
    ol_emit_bc_pop_except_jump(E(comp), while_else_label);
    ol_emit_bc_label_assign(E(comp), try_finally_label);
    ol_emit_bc_adjust_stack_size(E(comp), 1);  // the exception is still there
    comp->cur_except_level--;
    ol_emit_bc_end_finally(E(comp));
    ol_emit_bc_end_except_handler(E(comp));
    ol_emit_bc_label_assign(E(comp), try_else_label);
    compile_node(comp, pns->nodes[2]);
    ol_emit_bc_jump(E(comp), continue_label);
    END_BREAK_CONTINUE_BLOCK
    ol_emit_bc_label_assign(E(comp), while_else_label);
    compile_node(comp, pns->nodes[3]);
    ol_emit_bc_label_assign(E(comp), break_label);
    ol_emit_bc_pop_top(E(comp));
}

// Compiles one item and recurses for the rest, so later items are nested within earlier ones. The
// manager stays on the stack beneath the body, and __aexit__ is looked up when the block is left.
// Normal completion, an exception, and a return or jump each reach their own piece of code, which
// awaits __aexit__ with fitting arguments. They all meet at l_end, where end_finally goes on
// according to what is left on the stack.
void compile_async_with_stmt_helper(compiler_t *comp, size_t n, ol_parse_node_t *nodes, ol_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_finally_block = comp_next_label(comp);
    unsigned l_aexit_no_exc = comp_next_label(comp);
    unsigned l_ret_unwind_jump = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    ol_parse_node_t target = OL_PARSE_NODE_NULL;
    if (OL_PARSE_NODE_IS_STRUCT_KIND(nodes[0], RULE_with_item)) {
        compile_node(comp, PNS(nodes[0])->nodes[0]);
        target = PNS(nodes[0])->nodes[1];
    } else {
        compile_node(comp, nodes[0]);
    }
    // One copy is used up by the await of __aenter__, and the other remains for the call of
    // __aexit__.
    ol_emit_bc_dup_top(E(comp));
    compile_await_method(comp, OL_QSTR___aenter__);
    if (OL_PARSE_NODE_IS_NULL(target)) {
        ol_emit_bc_pop_top(E(comp));
    } else {
        c_assign(comp, target, ASSIGN_STORE);
    }
    ol_emit_bc_setup_block(E(comp), l_finally_block, OL_EMIT_SETUP_BLOCK_FINALLY);
    enter_handler(comp);
    compile_async_with_stmt_helper(comp, n - 1, nodes + 1, body);
    ol_emit_bc_async_with_setup_finally(E(comp), l_aexit_no_exc, l_finally_block, l_ret_unwind_jump);
    // An exception is active: call __aexit__(type, value, None).
    ol_emit_bc_dup_top(E(comp));
    // After the dup the stack is manager, exc, exc. Two rotations make it exc, exc, manager; the
    // method load puts __aexit__ beneath the manager, and two more rotations give exc, __aexit__,
    // manager, exc. The lowest exc is the one kept for end_finally.
    ol_emit_bc_rot_three(E(comp));
    ol_emit_bc_rot_two(E(comp));
    ol_emit_bc_load_method(E(comp), OL_QSTR___aexit__, false);
    ol_emit_bc_rot_three(E(comp));
    ol_emit_bc_rot_three(E(comp));
    // Makes the arguments out of the remaining copy: its class, the exception itself, and None in
    // the place of the traceback.
    ol_emit_bc_dup_top(E(comp));
    ol_emit_bc_attr(E(comp), OL_QSTR___class__, OL_EMIT_ATTR_LOAD);
    ol_emit_bc_rot_two(E(comp));
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_call_method(E(comp), 3, 0, 0);
    ol_emit_bc_get_iter(E(comp), false);
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_yield(E(comp), 1);
    // A false result leaves the exception on the stack, and end_finally raises it again. A true
    // result replaces it with None, which end_finally takes as normal completion, so the exception
    // is swallowed.
    ol_emit_bc_pop_jump_if(E(comp), false, l_end);
    ol_emit_bc_pop_top(E(comp));
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_jump(E(comp), l_end);
    // A return or unwind jump: its state goes below the context manager.
    ol_emit_bc_label_assign(E(comp), l_ret_unwind_jump);
    ol_emit_bc_adjust_stack_size(E(comp), 1);
    // Manager, data, marker becomes data, marker, manager in two rotations. The code below then
    // finds the manager on top, just as after normal completion, and the pair waits beneath for
    // end_finally.
    ol_emit_bc_rot_three(E(comp));
    ol_emit_bc_rot_three(E(comp));
    ol_emit_bc_label_assign(E(comp), l_aexit_no_exc);
    ol_emit_bc_load_method(E(comp), OL_QSTR___aexit__, false);
    // No exception is active on this path, so all three arguments are None, and the result of the
    // call is dropped.
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_dup_top(E(comp));
    ol_emit_bc_dup_top(E(comp));
    ol_emit_bc_call_method(E(comp), 3, 0, 0);
    ol_emit_bc_get_iter(E(comp), false);
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_yield(E(comp), 1);
    ol_emit_bc_pop_top(E(comp));
    ol_emit_bc_label_assign(E(comp), l_end);
    comp->cur_except_level--;
    ol_emit_bc_end_finally(E(comp));
}

// An async def is compiled as an ordinary def and its scope is marked afterwards; the body comes
// later in the driver's list and sees the flags. The test for async for and async with relies on
// that order.
void compile_async_stmt(compiler_t *comp, pns_t *pns) {
    pns_t *inner = PNS(pns->nodes[0]);
    if (KIND(inner) == RULE_funcdef) {
        compile_funcdef(comp, inner);
        scope_t *s = reinterpret_cast<scope_t *>(inner->nodes[4]);
        s->scope_flags |= OL_SCOPE_FLAG_GENERATOR | OL_SCOPE_FLAG_ASYNC;
        return;
    }
    if (!(comp->scope_cur->scope_flags & OL_SCOPE_FLAG_GENERATOR)) {
        compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (KIND(inner) == RULE_for_stmt) {
        compile_async_for_stmt(comp, inner);
    } else {
        ol_parse_node_t *nodes;
        size_t n = extract_list(&inner->nodes[0], RULE_with_stmt_list, &nodes);
        compile_async_with_stmt_helper(comp, n, nodes, inner->nodes[1]);
    }
}

// ---------------------------------------------------------------------------
// Expression statements.

bool is_const_leaf_or_object(ol_parse_node_t pn) {
    // A constant that stands as a statement of its own, such as a docstring, has no effect when
    // evaluated, so compile_expr_stmt emits nothing for it.
    return (OL_PARSE_NODE_IS_LEAF(pn) && !OL_PARSE_NODE_IS_ID(pn)) ||
           OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object);
}

bool is_plain_two_item_tuple(ol_parse_node_t pn) {
    if (!OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_star_expr) || NUM(PNS(pn)) != 2) {
        return false;
    }
    pns_t *p = PNS(pn);
    return !OL_PARSE_NODE_IS_STRUCT_KIND(p->nodes[0], RULE_star_expr) &&
           !OL_PARSE_NODE_IS_STRUCT_KIND(p->nodes[1], RULE_star_expr);
}

// Tells the forms apart by the kind of the second child: none for a bare expression, then
// annotation, augmented assignment, a chain of targets, and otherwise a plain assignment. In the
// plain, chained and annotated forms the value is evaluated before the targets; the augmented form
// has to load its target first.
void compile_expr_stmt(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t rhs = pns->nodes[1];
    if (OL_PARSE_NODE_IS_NULL(rhs)) {
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            // At the prompt a module-level expression is passed to __repl_print__. The function is
            // loaded ahead of the argument, as the call expects; expressions inside a def typed
            // there are evaluated and dropped as usual.
            compile_load_id(comp, OL_QSTR___repl_print__);
            compile_node(comp, pns->nodes[0]);
            ol_emit_bc_call_function(E(comp), 1, 0, 0);
            ol_emit_bc_pop_top(E(comp));
        } else if (!is_const_leaf_or_object(pns->nodes[0])) {
            compile_node(comp, pns->nodes[0]);
            ol_emit_bc_pop_top(E(comp));
        }
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(rhs, RULE_annassign)) {
        pns_t *ann = PNS(rhs);
        if (OL_PARSE_NODE_IS_NULL(ann->nodes[1])) {
            // x: int binds nothing at run time, but makes x local.
            if (comp->pass == OL_PASS_SCOPE && OL_PARSE_NODE_IS_ID(pns->nodes[0]) &&
                scope_kind_is_function_like(comp->scope_cur->kind)) {
                get_id_for_modification(comp->scope_cur, LEAF_QSTR(pns->nodes[0]));
            }
            return;
        }
        // Only the value is compiled, not the annotation, so names used in the annotation need not
        // exist at run time.
        compile_node(comp, ann->nodes[1]);
        c_assign(comp, pns->nodes[0], ASSIGN_STORE);
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(rhs, RULE_expr_stmt_augassign)) {
        pns_t *aug = PNS(rhs);
        c_assign(comp, pns->nodes[0], ASSIGN_AUG_LOAD);
        compile_node(comp, aug->nodes[1]);
        ol_token_kind_t tok = static_cast<ol_token_kind_t>(OL_PARSE_NODE_LEAF_ARG(aug->nodes[0]));
        // One fixed difference maps the augmented-assignment tokens to their operators, so the two
        // enums have to list them in the same order. Inserting a token or an operator in either
        // run breaks the mapping.
        ol_emit_bc_binary_op(E(comp), static_cast<ol_binary_op_t>(tok - 62));
        c_assign(comp, pns->nodes[0], ASSIGN_AUG_STORE);
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(rhs, RULE_expr_stmt_assign_list)) {
        pns_t *chain = PNS(rhs);
        size_t n = NUM(chain);
        compile_node(comp, chain->nodes[n - 1]);
        // One copy for each further target: in `a = b = v` the chain holds b and v, so v is
        // duplicated once, then stored to a and after that to b.
        for (size_t i = 0; i + 1 < n; i++) {
            ol_emit_bc_dup_top(E(comp));
        }
        c_assign(comp, pns->nodes[0], ASSIGN_STORE);
        for (size_t i = 0; i + 1 < n; i++) {
            c_assign(comp, chain->nodes[i], ASSIGN_STORE);
        }
        return;
    }
    if (is_plain_two_item_tuple(pns->nodes[0]) && is_plain_two_item_tuple(rhs)) {
        pns_t *l = PNS(pns->nodes[0]);
        pns_t *r = PNS(rhs);
        compile_node(comp, r->nodes[0]);
        compile_node(comp, r->nodes[1]);
        // `a, b = b, a` needs no tuple. Both values are on the stack with the second on top, and
        // the swap brings up the first for the first target. They are both evaluated before either
        // store, so exchanging variables works. Starred items are excluded beforehand, since they
        // need a real unpack.
        ol_emit_bc_rot_two(E(comp));
        c_assign(comp, l->nodes[0], ASSIGN_STORE);
        c_assign(comp, l->nodes[1], ASSIGN_STORE);
        return;
    }
    compile_node(comp, rhs);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
}

// ---------------------------------------------------------------------------
// Expressions.

void compile_namedexpr_helper(compiler_t *comp, ol_parse_node_t pn_name, ol_parse_node_t pn_expr) {
    if (!OL_PARSE_NODE_IS_ID(pn_name)) {
        compile_syntax_error(comp, pn_name, OL_ERROR_TEXT("can't assign to expression"));
        return;
    }
    compile_node(comp, pn_expr);
    // The store uses up one copy, and the other remains as the value of the whole expression.
    ol_emit_bc_dup_top(E(comp));
    qstr target = LEAF_QSTR(pn_name);
    // In a comprehension the name is bound in the enclosing scope.
    if (comp->pass == OL_PASS_SCOPE) {
        scope_t *cur = comp->scope_cur;
        if (cur->kind >= SCOPE_LIST_COMP && cur->kind <= SCOPE_GEN_EXPR) {
            id_info_t *id_outer = get_id_for_modification(cur->parent, target);
            id_info_t *id = scope_find_or_add_id(cur, target, ID_INFO_KIND_UNDECIDED);
            // The value is compiled first, so `x := x + 1` has already loaded x
            // here; a name only read so far is still free to bind outside.
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                id->kind = ID_INFO_KIND_UNDECIDED;
            }
            if (id->kind == ID_INFO_KIND_UNDECIDED) {
                // A name that is global in the enclosing scope, or belongs to the module, is
                // declared global in the comprehension. Otherwise it is declared nonlocal and
                // reaches the enclosing variable through a cell. get_id_for_modification has to
                // run on the parent first, so that the nonlocal check has a binding to find.
                if (id_outer->kind == ID_INFO_KIND_GLOBAL_EXPLICIT || cur->parent->kind == SCOPE_MODULE) {
                    compile_declare_global(comp, pn_name, id);
                } else {
                    compile_declare_nonlocal(comp, pn_name, id);
                }
            }
        }
    }
    compile_store_id(comp, target);
}

void compile_namedexpr(compiler_t *comp, pns_t *pns) { compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]); }

void compile_test_if_expr(compiler_t *comp, pns_t *pns) {
    pns_t *cond = PNS(pns->nodes[1]);
    unsigned l_fail = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    c_if_cond(comp, cond->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    ol_emit_bc_jump(E(comp), l_end);
    ol_emit_bc_adjust_stack_size(E(comp), -1);  // only one branch's value arrives
    ol_emit_bc_label_assign(E(comp), l_fail);
    compile_node(comp, cond->nodes[1]);
    ol_emit_bc_label_assign(E(comp), l_end);
}

// The value of `a or b` is one of the operands and not a bool. Each operand but the last either
// jumps to l_end and stays as the result, or is popped to make room for the next. Where only the
// truth counts, c_if_cond handles these nodes without leaving a value.
void compile_or_and_test(compiler_t *comp, pns_t *pns) {
    bool cond = KIND(pns) == RULE_or_test;
    unsigned l_end = comp_next_label(comp);
    size_t n = NUM(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            ol_emit_bc_jump_if_or_pop(E(comp), cond, l_end);
        }
    }
    ol_emit_bc_label_assign(E(comp), l_end);
}

void compile_not_test_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ol_emit_bc_unary_op(E(comp), OL_UNARY_OP_NOT);
}

// Operands and operators alternate among the children, so `a < b` has three nodes and more than
// three mean a chain. In `a < b < c` b must be evaluated once only, and c not at all if `a < b` is
// false.
void compile_comparison(compiler_t *comp, pns_t *pns) {
    size_t num_nodes = NUM(pns);
    compile_node(comp, pns->nodes[0]);
    bool multi = num_nodes > 3;
    unsigned l_fail = 0;
    if (multi) {
        l_fail = comp_next_label(comp);
    }
    for (size_t i = 1; i + 1 < num_nodes; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        if (i + 2 < num_nodes) {
            // For `a < b < c` the stack a, b becomes a, b, b and then b, a, b. The comparison uses
            // up the top two and leaves b, result. A false result jumps to l_fail with both still
            // there; a true one is popped, and b is the left operand of the next comparison.
            ol_emit_bc_dup_top(E(comp));
            ol_emit_bc_rot_three(E(comp));
        }
        ol_parse_node_t pn_op = pns->nodes[i];
        ol_binary_op_t op;
        if (OL_PARSE_NODE_IS_TOKEN(pn_op)) {
            ol_token_kind_t tok = static_cast<ol_token_kind_t>(OL_PARSE_NODE_LEAF_ARG(pn_op));
            // The fixed difference requires the simple comparison tokens and their operators to be
            // listed in the same order. `in` does not follow it and is mapped by hand.
            op = tok == OL_TOKEN_KW_IN ? OL_BINARY_OP_IN : static_cast<ol_binary_op_t>(tok - 52);
        } else if (KIND(PNS(pn_op)) == RULE_comp_op_not_in) {
            op = OL_BINARY_OP_NOT_IN;
        } else {
            op = OL_PARSE_NODE_IS_NULL(PNS(pn_op)->nodes[0]) ? OL_BINARY_OP_IS : OL_BINARY_OP_IS_NOT;
        }
        ol_emit_bc_binary_op(E(comp), op);
        if (i + 2 < num_nodes) {
            ol_emit_bc_jump_if_or_pop(E(comp), false, l_fail);
        }
    }
    if (multi) {
        unsigned l_end = comp_next_label(comp);
        ol_emit_bc_jump(E(comp), l_end);
        ol_emit_bc_label_assign(E(comp), l_fail);
        // A failed comparison arrives with the kept operand beneath the false result, one word
        // more than on the path that jumps to l_end. The swap and the pop drop the operand, so
        // both paths leave one value.
        ol_emit_bc_adjust_stack_size(E(comp), 1);
        ol_emit_bc_rot_two(E(comp));
        ol_emit_bc_pop_top(E(comp));
        ol_emit_bc_label_assign(E(comp), l_end);
    }
}

// Starred targets are unwrapped by c_assign_tuple and starred call arguments have a node kind of
// their own, so a star expression that gets compiled as a value is an error.
void compile_star_expr(compiler_t *comp, pns_t *pns) {
    compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("*x must be assignment target"));
}

// `a | b | c` is one node with three children, combined from left to right. These rules have one
// operator each, computed from the rule number, so the rules sharing this handler must be numbered
// in the order of their operators.
void compile_binary_op(compiler_t *comp, pns_t *pns) {
    ol_binary_op_t op = static_cast<ol_binary_op_t>(KIND(pns) - 13);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i < NUM(pns); i++) {
        compile_node(comp, pns->nodes[i]);
        ol_emit_bc_binary_op(E(comp), op);
    }
}

// Here the operators are children too, since different ones can be mixed at one level: `a - b + c`
// has five nodes and is computed as (a - b) + c. The tokens and the operators have to be listed in
// the same order for the fixed difference to hold.
void compile_term(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < NUM(pns); i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        ol_token_kind_t tok = static_cast<ol_token_kind_t>(OL_PARSE_NODE_LEAF_ARG(pns->nodes[i]));
        ol_emit_bc_binary_op(E(comp), static_cast<ol_binary_op_t>(tok - 36));
    }
}

// The operator is child 0 and the operand child 1. A token that is neither plus nor minus is taken
// as inversion.
void compile_factor_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[1]);
    ol_token_kind_t tok = static_cast<ol_token_kind_t>(OL_PARSE_NODE_LEAF_ARG(pns->nodes[0]));
    ol_unary_op_t op = tok == OL_TOKEN_OP_PLUS    ? OL_UNARY_OP_POSITIVE
                       : tok == OL_TOKEN_OP_MINUS ? OL_UNARY_OP_NEGATIVE
                                                  : OL_UNARY_OP_INVERT;
    ol_emit_bc_unary_op(E(comp), op);
}

void compile_power(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
    ol_emit_bc_binary_op(E(comp), OL_BINARY_OP_POWER);
}

void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind);

// The call operand holds 8 bits each for the positional and keyword counts.
constexpr size_t CALL_MAX_COUNT = 255;
// The star bitmap is a small int: bits from 30 up cannot be set.
constexpr size_t CALL_MAX_STAR_INDEX = 30;

bool is_star_arg(ol_parse_node_t arg) { return OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_arglist_star); }
bool is_dbl_star_arg(ol_parse_node_t arg) { return OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_arglist_dbl_star); }
// A keyword argument is an argument node whose second child is the value itself. The same node
// kind also holds a generator expression and `name := value`, which count as positional and are
// recognised by that second child.
bool is_keyword_arg(ol_parse_node_t arg) {
    if (!OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_argument)) {
        return false;
    }
    ol_parse_node_t second = PNS(arg)->nodes[1];
    return !OL_PARSE_NODE_IS_STRUCT_KIND(second, RULE_comp_for) &&
           !OL_PARSE_NODE_IS_STRUCT_KIND(second, RULE_argument_3);
}

// The order rules of call arguments, checked without compiling them (the
// plain form checks them as it compiles). Reports the first error.
bool check_call_args(compiler_t *comp, ol_parse_node_t *args, size_t n_args) {
    bool seen_keyword = false;
    bool seen_dbl_star = false;
    for (size_t i = 0; i < n_args; i++) {
        ol_parse_node_t arg = args[i];
        if (is_star_arg(arg)) {
            if (seen_dbl_star) {
                compile_syntax_error(comp, arg, OL_ERROR_TEXT("* arg after **"));
                return false;
            }
        } else if (is_dbl_star_arg(arg)) {
            seen_dbl_star = true;
        } else if (is_keyword_arg(arg)) {
            // What stands to the left of the = may be any expression in the tree, so `f(a.b=1)`
            // has to be refused here.
            if (!OL_PARSE_NODE_IS_ID(PNS(arg)->nodes[0])) {
                compile_syntax_error(comp, arg, OL_ERROR_TEXT("LHS of keyword arg must be an id"));
                return false;
            }
            seen_keyword = true;
        } else if (seen_dbl_star) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after **"));
            return false;
        } else if (seen_keyword) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after keyword arg"));
            return false;
        }
    }
    return true;
}

// A call with more positional or keyword arguments than the call operand
// holds, or with a * argument after a keyword argument: runs of plain
// positional arguments are gathered into lists and runs of keyword arguments
// into dicts, which go to the callee as * and ** arguments, so the stack stays
// shallow however many arguments there are. All positional arguments are
// evaluated before the keyword ones. Order errors were reported by
// check_call_args.
void compile_call_gathered(compiler_t *comp, ol_parse_node_t *args, size_t n_args, bool is_method_call,
                           size_t n_positional_extra) {
    // As an example, `f(1, 2, k=3, *a)` pushes the list [1, 2] and then a, both marked as stars,
    // so star_args is 1 + 2 = 3. A null and a dict with k follow, and the call is made with two
    // positional entries and one keyword entry.
    size_t n_positional = n_positional_extra;
    uint32_t star_args = 0;
    bool in_list = false;
    for (size_t i = 0; i < n_args; i++) {
        ol_parse_node_t arg = args[i];
        if (is_keyword_arg(arg) || is_dbl_star_arg(arg)) {
            continue;
        }
        // A new entry needs a bit of its own in star_args, while an open list can go on growing
        // without one. Hence the limit is tested only when the argument would start an entry.
        if (!in_list && n_positional >= CALL_MAX_STAR_INDEX) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("too many args"));
            return;
        }
        if (is_star_arg(arg)) {
            compile_node(comp, PNS(arg)->nodes[0]);
            // The bit is the entry's position among all positional values, the extra ones
            // included: in a class statement the count starts at 2, so the first entry gets bit 2.
            star_args |= 1u << n_positional++;
            // Closing the list keeps the arguments in order, as values behind the star then go
            // into a new list after it.
            in_list = false;
            continue;
        }
        if (!in_list) {
            ol_emit_bc_build(E(comp), 0, OL_EMIT_BUILD_LIST);
            star_args |= 1u << n_positional++;
            in_list = true;
        }
        if (OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_argument)) {
            pns_t *pns_arg = PNS(arg);
            if (OL_PARSE_NODE_IS_STRUCT_KIND(pns_arg->nodes[1], RULE_comp_for)) {
                compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
            } else {
                compile_namedexpr_helper(comp, pns_arg->nodes[0], PNS(pns_arg->nodes[1])->nodes[0]);
            }
        } else {
            compile_node(comp, arg);
        }
        // The list lies directly beneath the value, hence the distance of 1.
        ol_emit_bc_store_comp(E(comp), SCOPE_LIST_COMP, 1);
    }
    size_t n_keyword = 0;
    bool in_dict = false;
    for (size_t i = 0; i < n_args; i++) {
        ol_parse_node_t arg = args[i];
        if (!is_keyword_arg(arg) && !is_dbl_star_arg(arg)) {
            continue;
        }
        if (!in_dict && n_keyword >= CALL_MAX_COUNT) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("too many args"));
            return;
        }
        if (is_dbl_star_arg(arg)) {
            // A null where the name of a keyword would stand marks the value after it as a mapping
            // to be unpacked.
            ol_emit_bc_load_null(E(comp));
            compile_node(comp, PNS(arg)->nodes[0]);
            n_keyword++;
            // A keyword behind the ** starts a new dict, so the mappings reach the callee in
            // source order.
            in_dict = false;
            continue;
        }
        if (!in_dict) {
            ol_emit_bc_load_null(E(comp));
            ol_emit_bc_build(E(comp), 0, OL_EMIT_BUILD_MAP);
            n_keyword++;
            in_dict = true;
        }
        pns_t *pns_arg = PNS(arg);
        compile_node(comp, pns_arg->nodes[1]);
        ol_emit_bc_load_const_str(E(comp), LEAF_QSTR(pns_arg->nodes[0]));
        ol_emit_bc_store_map(E(comp));
    }
    ol_emit_bc_load_const_small_int(E(comp), static_cast<ol_int_t>(star_args));
    if (is_method_call) {
        ol_emit_bc_call_method(E(comp), n_positional, n_keyword, OL_EMIT_STAR_FLAG_SINGLE);
    } else {
        ol_emit_bc_call_function(E(comp), n_positional, n_keyword, OL_EMIT_STAR_FLAG_SINGLE);
    }
}

// Compiles the arguments of a call whose callee is already on the stack and then emits the call.
// n_positional_extra is the number of values that the caller has pushed as leading arguments. The
// arguments are counted before any is compiled, because the choice between the plain and the
// gathered form cannot be changed once something has been emitted.
void compile_trailer_paren_helper(compiler_t *comp, ol_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra) {
    uint8_t old_have_star = comp->have_star;
    uint16_t old_n_arg_keyword = comp->num_dict_params;
    ol_parse_node_t *args;
    size_t n_args = extract_list(&pn_arglist, RULE_arglist, &args);
    // Calls beyond the operand's counts, and calls with a * argument after a
    // keyword argument, take the gathered form.
    size_t n_keyword_args = 0;
    bool star_after_keyword = false;
    for (size_t i = 0; i < n_args; i++) {
        n_keyword_args += is_keyword_arg(args[i]) || is_dbl_star_arg(args[i]);
        star_after_keyword |= is_star_arg(args[i]) && n_keyword_args > 0;
    }
    // n_args - n_keyword_args is the number of positional arguments, stars included. A function
    // call with 255 of them still takes the plain form and one with 256 the gathered form; a class
    // statement reaches the limit at 253 bases, because two values are already on the stack.
    if (star_after_keyword || n_keyword_args > CALL_MAX_COUNT ||
        n_positional_extra + n_args - n_keyword_args > CALL_MAX_COUNT) {
        if (check_call_args(comp, args, n_args)) {
            compile_call_gathered(comp, args, n_args, is_method_call, n_positional_extra);
        }
        comp->have_star = old_have_star;
        comp->num_dict_params = old_n_arg_keyword;
        return;
    }
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    uint32_t star_args = 0;
    bool seen_dbl_star = false;
    for (size_t i = 0; i < n_args; i++) {
        ol_parse_node_t arg = args[i];
        if (OL_PARSE_NODE_IS_STRUCT(arg)) {
            pns_t *pns_arg = PNS(arg);
            if (KIND(pns_arg) == RULE_arglist_star) {
                if (seen_dbl_star) {
                    compile_syntax_error(comp, arg, OL_ERROR_TEXT("* arg after **"));
                    return;
                }
                if (i >= 30) {
                    compile_syntax_error(comp, arg, OL_ERROR_TEXT("too many args"));
                    return;
                }
                star_args |= 1u << i;
                compile_node(comp, pns_arg->nodes[0]);
                n_positional++;
                continue;
            }
            if (KIND(pns_arg) == RULE_arglist_dbl_star) {
                seen_dbl_star = true;
                ol_emit_bc_load_null(E(comp));
                compile_node(comp, pns_arg->nodes[0]);
                n_keyword++;
                continue;
            }
            if (KIND(pns_arg) == RULE_argument) {
                ol_parse_node_t second = pns_arg->nodes[1];
                if (OL_PARSE_NODE_IS_STRUCT_KIND(second, RULE_comp_for)) {
                    // A generator expression as argument.
                    if (seen_dbl_star) {
                        compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after **"));
                        return;
                    }
                    if (n_keyword > 0) {
                        compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after keyword arg"));
                        return;
                    }
                    // The argument node can be passed on as it is: its children are the element
                    // and the comp_for, just what compile_comprehension expects.
                    compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
                    n_positional++;
                    continue;
                }
                if (OL_PARSE_NODE_IS_STRUCT_KIND(second, RULE_argument_3)) {
                    if (seen_dbl_star) {
                        compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after **"));
                        return;
                    }
                    if (n_keyword > 0) {
                        compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after keyword arg"));
                        return;
                    }
                    compile_namedexpr_helper(comp, pns_arg->nodes[0], PNS(second)->nodes[0]);
                    n_positional++;
                    continue;
                }
                if (!OL_PARSE_NODE_IS_ID(pns_arg->nodes[0])) {
                    compile_syntax_error(comp, arg, OL_ERROR_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                // The plain call takes each keyword as name and then value, the reverse of the
                // order that store_map needs in the gathered form.
                ol_emit_bc_load_const_str(E(comp), LEAF_QSTR(pns_arg->nodes[0]));
                compile_node(comp, second);
                n_keyword++;
                continue;
            }
        }
        if (seen_dbl_star) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after **"));
            return;
        }
        if (n_keyword > 0) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("positional arg after keyword arg"));
            return;
        }
        compile_node(comp, arg);
        n_positional++;
    }
    unsigned star_flags = 0;
    if (star_args != 0 || seen_dbl_star) {
        // The bitmap lies on top of the arguments. It is pushed for a call with ** alone too,
        // since the flag makes the call instruction expect it; the value is then 0.
        ol_emit_bc_load_const_small_int(E(comp), static_cast<ol_int_t>(star_args));
        star_flags = OL_EMIT_STAR_FLAG_SINGLE;
    }
    comp->have_star = old_have_star;
    comp->num_dict_params = old_n_arg_keyword;
    // load_method leaves two words, the method and its object, where a plain load leaves one. The
    // two call instructions differ in how many words they take beneath the arguments.
    if (is_method_call) {
        ol_emit_bc_call_method(E(comp), n_positional, n_keyword, star_flags);
    } else {
        ol_emit_bc_call_function(E(comp), n_positional, n_keyword, star_flags);
    }
}

void compile_trailer_paren(compiler_t *comp, pns_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

void compile_trailer_bracket(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    ol_emit_bc_subscr(E(comp), OL_EMIT_SUBSCR_LOAD);
}

void compile_trailer_period(compiler_t *comp, pns_t *pns) {
    ol_emit_bc_attr(E(comp), LEAF_QSTR(pns->nodes[0]), OL_EMIT_ATTR_LOAD);
}

// The trailers of an atom, from index i: .name(...) becomes a method call.
void compile_trailers(compiler_t *comp, size_t i, size_t n, ol_parse_node_t *trailers) {
    for (; i < n; i++) {
        // `a.b(c)` is compiled as a method load and a method call, so no bound-method object has
        // to be made in between. The pair uses up two trailers, hence the extra increment.
        if (i + 1 < n && OL_PARSE_NODE_IS_STRUCT_KIND(trailers[i], RULE_trailer_period) &&
            OL_PARSE_NODE_IS_STRUCT_KIND(trailers[i + 1], RULE_trailer_paren)) {
            ol_emit_bc_load_method(E(comp), LEAF_QSTR(PNS(trailers[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, PNS(trailers[i + 1])->nodes[0], true, 0);
            i++;
        } else {
            compile_node(comp, trailers[i]);
        }
    }
}

bool is_dict_display(ol_parse_node_t pn);
void compile_dict_entries(compiler_t *comp, ol_parse_node_t pn);

void compile_atom_expr_normal(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t pn_trailers = pns->nodes[1];
    ol_parse_node_t *trailers;
    size_t n = extract_list(&pn_trailers, RULE_atom_expr_trailers, &trailers);
    size_t i = 0;
    ol_parse_node_t atom = pns->nodes[0];
    if (comp->scope_cur->kind == SCOPE_FUNCTION && OL_PARSE_NODE_IS_ID(atom) && LEAF_QSTR(atom) == OL_QSTR_super &&
        n >= 1 && OL_PARSE_NODE_IS_STRUCT_KIND(trailers[0], RULE_trailer_paren) &&
        OL_PARSE_NODE_IS_NULL(PNS(trailers[0])->nodes[0])) {
        // super() is super(__class__, first parameter).
        compile_load_id(comp, OL_QSTR_super);
        // Loading this name in the scope pass enters it in the method's scope. It can then be
        // resolved to the __class__ entry that compile_scope puts into the enclosing class scope.
        compile_load_id(comp, OL_QSTR___class__);
        const id_info_t *self = nullptr;
        scope_t *s = comp->scope_cur;
        for (size_t k = 0; k < s->id_info_len; k++) {
            // The first ordinary parameter serves as self. A function that has none, for example
            // one with just *args, gets the error below.
            if ((s->id_info[k].flags & ID_FLAG_IS_PARAM) && !(s->id_info[k].flags & ID_FLAG_IS_DBL_STAR_PARAM) &&
                !(s->id_info[k].flags & ID_FLAG_IS_STAR_PARAM)) {
                self = &s->id_info[k];
                break;
            }
        }
        if (self == nullptr) {
            compile_syntax_error(comp, trailers[0], OL_ERROR_TEXT("super() can't find self"));
            return;
        }
        compile_load_id(comp, self->qst);
        if (n >= 3 && OL_PARSE_NODE_IS_STRUCT_KIND(trailers[1], RULE_trailer_period) &&
            OL_PARSE_NODE_IS_STRUCT_KIND(trailers[2], RULE_trailer_paren)) {
            // In `super().m(x)` the class and the object go straight to a special method load,
            // without a super object being made, and three trailers are used up. Another use of
            // super() becomes a normal call with two arguments and uses up one trailer.
            ol_emit_bc_load_method(E(comp), LEAF_QSTR(PNS(trailers[1])->nodes[0]), true);
            compile_trailer_paren_helper(comp, PNS(trailers[2])->nodes[0], true, 0);
            i = 3;
        } else {
            ol_emit_bc_call_function(E(comp), 2, 0, 0);
            i = 1;
        }
        compile_trailers(comp, i, n, trailers);
        return;
    }
    if (OL_PARSE_NODE_IS_ID(atom) && LEAF_QSTR(atom) == OL_QSTR_OrderedDict && n >= 1 &&
        OL_PARSE_NODE_IS_STRUCT_KIND(trailers[0], RULE_trailer_paren) &&
        OL_PARSE_NODE_IS_STRUCT_KIND(PNS(trailers[0])->nodes[0], RULE_atom_brace) &&
        is_dict_display(PNS(PNS(trailers[0])->nodes[0])->nodes[0])) {
        // The entries go straight into the new object, keeping their order,
        // without an intermediate dict.
        compile_node(comp, atom);
        // The object is made empty and then filled entry by entry with store_map, which leaves it
        // on the stack for the remaining trailers.
        ol_emit_bc_call_function(E(comp), 0, 0, 0);
        compile_dict_entries(comp, PNS(PNS(trailers[0])->nodes[0])->nodes[0]);
        i = 1;
    } else {
        compile_node(comp, atom);
    }
    compile_trailers(comp, i, n, trailers);
}

void compile_atom_expr_await(compiler_t *comp, pns_t *pns) {
    if (!scope_kind_is_function_like(comp->scope_cur->kind) ||
        (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA)) {
        compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("'await' outside function"));
        return;
    }
    compile_node(comp, pns->nodes[0]);
    ol_parse_node_t *trailers;
    ol_parse_node_t pn_trailers = pns->nodes[1];
    size_t n = extract_list(&pn_trailers, RULE_atom_expr_trailers, &trailers);
    // The trailers belong to the awaited expression: `await a.b(c)` awaits what the call returns.
    compile_trailers(comp, 0, n, trailers);
    // The result of __await__() is delegated to as it is, with no get_iter in between, so it has
    // to be an iterator already.
    ol_emit_bc_load_method(E(comp), OL_QSTR___await__, false);
    ol_emit_bc_call_method(E(comp), 0, 0, 0);
    ol_emit_bc_load_const_tok(E(comp), 1);
    ol_emit_bc_yield(E(comp), 1);
}

bool is_comprehension(ol_parse_node_t pn) {
    return OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp) && NUM(PNS(pn)) == 2 &&
           OL_PARSE_NODE_IS_STRUCT_KIND(PNS(pn)->nodes[1], RULE_comp_for);
}

void compile_display_items(compiler_t *comp, pns_t *pns, int build_kind) {
    for (size_t i = 0; i < NUM(pns); i++) {
        compile_node(comp, pns->nodes[i]);
    }
    ol_emit_bc_build(E(comp), NUM(pns), build_kind);
}

void compile_atom_paren(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t inner = pns->nodes[0];
    if (OL_PARSE_NODE_IS_NULL(inner)) {
        ol_emit_bc_build(E(comp), 0, OL_EMIT_BUILD_TUPLE);
    } else if (is_comprehension(inner)) {
        compile_comprehension(comp, PNS(inner), SCOPE_GEN_EXPR);
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(inner, RULE_testlist_comp)) {
        compile_display_items(comp, PNS(inner), OL_EMIT_BUILD_TUPLE);
    } else {
        compile_node(comp, inner);
    }
}

void compile_atom_bracket(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t inner = pns->nodes[0];
    if (OL_PARSE_NODE_IS_NULL(inner)) {
        ol_emit_bc_build(E(comp), 0, OL_EMIT_BUILD_LIST);
    } else if (is_comprehension(inner)) {
        compile_comprehension(comp, PNS(inner), SCOPE_LIST_COMP);
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(inner, RULE_testlist_comp)) {
        compile_display_items(comp, PNS(inner), OL_EMIT_BUILD_LIST);
    } else {
        // A single item without a comma has no list node around it, so [x] is built here with a
        // count of 1.
        compile_node(comp, inner);
        ol_emit_bc_build(E(comp), 1, OL_EMIT_BUILD_LIST);
    }
}

// The items of a brace display that is neither empty, a single item nor a
// comprehension. A single further item is returned in *rest_pn itself, so
// the caller keeps that word alive while it uses *rest.
size_t brace_items(pns_t *dsm, ol_parse_node_t *first, ol_parse_node_t *rest_pn, ol_parse_node_t **rest) {
    *first = dsm->nodes[0];
    *rest_pn = PNS(dsm->nodes[1])->nodes[0];
    // For {a, b, c} first is a, rest points at b and c, and the result is 1 + 2 = 3.
    return 1 + extract_list(rest_pn, RULE_dictorsetmaker_list2, rest);
}

// True for the contents of a dict display written as {k: v, ...} or {}.
bool is_dict_display(ol_parse_node_t pn) {
    // Empty braces count as a dict, as in Python, which has no display for an empty set.
    if (OL_PARSE_NODE_IS_NULL(pn) || OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker_item)) {
        return true;
    }
    // The first item decides. {1: 2, 3} is taken for a dict and then refused by
    // compile_dict_entries; {1, 2: 3} is taken for a set and refused in compile_atom_brace.
    return OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker) &&
           !OL_PARSE_NODE_IS_STRUCT_KIND(PNS(pn)->nodes[1], RULE_comp_for) &&
           OL_PARSE_NODE_IS_STRUCT_KIND(PNS(pn)->nodes[0], RULE_dictorsetmaker_item);
}

// Stores the entries of a dict display into the mapping at the top of the
// stack, in source order.
void compile_dict_entries(compiler_t *comp, ol_parse_node_t pn) {
    if (OL_PARSE_NODE_IS_NULL(pn)) {
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker_item)) {
        compile_node(comp, pn);
        ol_emit_bc_store_map(E(comp));
        return;
    }
    ol_parse_node_t first;
    ol_parse_node_t rest_pn;
    ol_parse_node_t *rest;
    size_t total = brace_items(PNS(pn), &first, &rest_pn, &rest);
    for (size_t i = 0; i < total; i++) {
        ol_parse_node_t item = i == 0 ? first : rest[i - 1];
        if (!OL_PARSE_NODE_IS_STRUCT_KIND(item, RULE_dictorsetmaker_item)) {
            compile_syntax_error(comp, item, OL_ERROR_TEXT("expecting key:value for dict"));
            return;
        }
        compile_node(comp, item);
        ol_emit_bc_store_map(E(comp));
    }
}

// Gives build_map the number of entries written in the source. Repeated keys are counted each
// time, so {1: 2, 1: 3} gives 2 although one entry remains.
size_t dict_display_size(ol_parse_node_t pn) {
    if (OL_PARSE_NODE_IS_NULL(pn)) {
        return 0;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker_item)) {
        return 1;
    }
    ol_parse_node_t first;
    ol_parse_node_t rest_pn;
    ol_parse_node_t *rest;
    return brace_items(PNS(pn), &first, &rest_pn, &rest);
}

void compile_atom_brace(compiler_t *comp, pns_t *pns) {
    ol_parse_node_t pn = pns->nodes[0];
    if (is_dict_display(pn)) {
        ol_emit_bc_build(E(comp), dict_display_size(pn), OL_EMIT_BUILD_MAP);
        compile_dict_entries(comp, pn);
        return;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker)) {
        pns_t *dsm = PNS(pn);
        if (OL_PARSE_NODE_IS_STRUCT_KIND(dsm->nodes[1], RULE_comp_for)) {
            bool is_dict = OL_PARSE_NODE_IS_STRUCT_KIND(dsm->nodes[0], RULE_dictorsetmaker_item);
            compile_comprehension(comp, dsm, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
            return;
        }
        ol_parse_node_t first;
        ol_parse_node_t rest_pn;
        ol_parse_node_t *rest;
        size_t total = brace_items(dsm, &first, &rest_pn, &rest);
        for (size_t i = 0; i < total; i++) {
            ol_parse_node_t item = i == 0 ? first : rest[i - 1];
            if (OL_PARSE_NODE_IS_STRUCT_KIND(item, RULE_dictorsetmaker_item)) {
                compile_syntax_error(comp, item, OL_ERROR_TEXT("expecting just a value for set"));
                return;
            }
            compile_node(comp, item);
        }
        ol_emit_bc_build(E(comp), total, OL_EMIT_BUILD_SET);
        return;
    }
    // Neither a dict nor a node with several items: {x} is a set of one.
    compile_node(comp, pn);
    ol_emit_bc_build(E(comp), 1, OL_EMIT_BUILD_SET);
}

// Builds a slice from a start, stop and step of which any may be left out. A missing start or stop
// becomes None, whereas a missing step gives a slice of two parts: x[1:] and x[1::] both push 1
// and None and build with 2, and x[::2] pushes None, None and 2 and builds with 3.
void compile_subscript(compiler_t *comp, pns_t *pns) {
    // subscript_2 is (start, subscript_3); subscript_3 is the part after ':'.
    pns_t *p3 = pns;
    if (KIND(pns) == RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]);
        p3 = PNS(pns->nodes[1]);
    } else {
        ol_emit_bc_load_const_tok(E(comp), 1);
    }
    ol_parse_node_t rest = p3->nodes[0];
    if (OL_PARSE_NODE_IS_NULL(rest)) {
        ol_emit_bc_load_const_tok(E(comp), 1);
        ol_emit_bc_build(E(comp), 2, OL_EMIT_BUILD_SLICE);
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(rest, RULE_subscript_3c)) {
        ol_emit_bc_load_const_tok(E(comp), 1);
        ol_parse_node_t step = PNS(rest)->nodes[0];
        if (OL_PARSE_NODE_IS_NULL(step)) {
            ol_emit_bc_build(E(comp), 2, OL_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            ol_emit_bc_build(E(comp), 3, OL_EMIT_BUILD_SLICE);
        }
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(rest, RULE_subscript_3d)) {
        compile_node(comp, PNS(rest)->nodes[0]);
        ol_parse_node_t step = PNS(PNS(rest)->nodes[1])->nodes[0];
        if (OL_PARSE_NODE_IS_NULL(step)) {
            ol_emit_bc_build(E(comp), 2, OL_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            ol_emit_bc_build(E(comp), 3, OL_EMIT_BUILD_SLICE);
        }
    } else {
        compile_node(comp, rest);
        ol_emit_bc_build(E(comp), 2, OL_EMIT_BUILD_SLICE);
    }
}

// The value goes beneath the key, the order that store_map takes. A dict comprehension uses the
// same handler for its element.
void compile_dictorsetmaker_item(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[1]);
    compile_node(comp, pns->nodes[0]);
}

void compile_yield_expr(compiler_t *comp, pns_t *pns) {
    scope_t *scope = comp->scope_cur;
    if (scope->kind != SCOPE_FUNCTION && scope->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, reinterpret_cast<ol_parse_node_t>(pns), OL_ERROR_TEXT("'yield' outside function"));
        return;
    }
    // A yield is what makes the function a generator. The flag is first set in the scope pass, so
    // the emitting passes see it from the start, even for code ahead of the yield.
    scope->scope_flags |= OL_SCOPE_FLAG_GENERATOR;
    ol_parse_node_t arg = pns->nodes[0];
    if (OL_PARSE_NODE_IS_NULL(arg)) {
        ol_emit_bc_load_const_tok(E(comp), 1);
        ol_emit_bc_yield(E(comp), 0);
    } else if (OL_PARSE_NODE_IS_STRUCT_KIND(arg, RULE_yield_arg_from)) {
        if (scope->scope_flags & OL_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, arg, OL_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, PNS(arg)->nodes[0]);
        ol_emit_bc_get_iter(E(comp), false);
        ol_emit_bc_load_const_tok(E(comp), 1);
        // The operand 1 selects delegation to the iterator beneath, where 0 is a plain yield. The
        // None pushed before it is the first value sent to that iterator.
        ol_emit_bc_yield(E(comp), 1);
    } else {
        compile_node(comp, arg);
        ol_emit_bc_yield(E(comp), 0);
    }
}

void compile_const_object(compiler_t *comp, pns_t *pns) {
    ol_emit_bc_load_const_obj(E(comp), ol_parse_node_const_object(pns));
}

// pns has the element and a comp_for; the comprehension runs as a function
// whose one argument is the outermost iterable.
void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind) {
    pns_t *comp_for = PNS(pns->nodes[1]);
    if (comp->pass == OL_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, reinterpret_cast<ol_parse_node_t>(pns),
                                        comp->scope_cur->emit_options);
        comp_for->nodes[3] = reinterpret_cast<ol_parse_node_t>(s);
    }
    scope_t *scope = reinterpret_cast<scope_t *>(comp_for->nodes[3]);
    close_over_variables_etc(comp, scope, 0, 0);
    // The outermost iterable is compiled here, in the enclosing scope, so a comprehension in a
    // class body can iterate over a name from that body. The inner loops and the conditions are
    // compiled in the comprehension's own scope.
    compile_node(comp, comp_for->nodes[1]);
    if (kind == SCOPE_GEN_EXPR) {
        // A generator expression gets its iterator at once, so `(x for x in 5)` fails where it is
        // written and not at the first step. The other kinds call get_iter in their own code.
        ol_emit_bc_get_iter(E(comp), false);
    }
    ol_emit_bc_call_function(E(comp), 1, 0, 0);
}

// Emits one for clause with its conditions and recurses for a nested for, so the element is
// compiled at the innermost point. A failing condition jumps to l_top and takes the next item of
// the loop it belongs to. For `[x for a in p if a for x in a]` the first call handles a and the
// condition, and then calls itself for x with for_depth 1.
void compile_scope_comp_iter(compiler_t *comp, pns_t *comp_for, ol_parse_node_t pn_inner_expr, size_t for_depth) {
    unsigned l_top = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    ol_emit_bc_label_assign(E(comp), l_top);
    ol_emit_bc_for_iter(E(comp), l_end);
    c_assign(comp, comp_for->nodes[0], ASSIGN_STORE);
    ol_parse_node_t pn_iter = comp_for->nodes[2];
    for (;;) {
        if (OL_PARSE_NODE_IS_NULL(pn_iter)) {
            scope_t *scope = comp->scope_cur;
            if (scope->kind == SCOPE_GEN_EXPR) {
                compile_node(comp, pn_inner_expr);
                ol_emit_bc_yield(E(comp), 0);
                ol_emit_bc_pop_top(E(comp));
            } else {
                compile_node(comp, pn_inner_expr);
                // The distance from the element down to the collection: 1 if it lay directly
                // beneath, plus 4 words for each iterator in between. That makes 5 in the
                // outermost loop and 9 one level deeper.
                ol_emit_bc_store_comp(E(comp), scope->kind, 4 * for_depth + 5);
            }
            break;
        }
        pns_t *it = PNS(pn_iter);
        if (KIND(it) == RULE_comp_if) {
            c_if_cond(comp, it->nodes[0], false, l_top);
            pn_iter = it->nodes[1];
            continue;
        }
        // A nested for.
        compile_node(comp, it->nodes[1]);
        ol_emit_bc_get_iter(E(comp), true);
        compile_scope_comp_iter(comp, it, pn_inner_expr, for_depth + 1);
        break;
    }
    ol_emit_bc_jump(E(comp), l_top);
    ol_emit_bc_label_assign(E(comp), l_end);
    ol_emit_bc_for_iter_end(E(comp));
}

// ---------------------------------------------------------------------------
// Dispatch.

typedef void (*compile_function_t)(compiler_t *, pns_t *);

// Filled at compile time and indexed by rule number. A rule without a line stays null and is
// reported as invalid syntax by compile_node, so a new rule that can arrive there needs a line
// here. The array ends at RULE_const_object; a rule numbered above that would be an index out of
// range, which fails the build because the table is a constant expression.
constexpr std::array<compile_function_t, RULE_const_object + 1> make_compile_table() {
    std::array<compile_function_t, RULE_const_object + 1> t{};
    t[RULE_file_input] = compile_generic_all_nodes;
    t[RULE_file_input_2] = compile_generic_all_nodes;
    t[RULE_decorated] = compile_decorated;
    t[RULE_funcdef] = compile_funcdef;
    t[RULE_simple_stmt_2] = compile_generic_all_nodes;
    t[RULE_expr_stmt] = compile_expr_stmt;
    t[RULE_testlist_star_expr] = compile_generic_tuple;
    t[RULE_del_stmt] = compile_del_stmt;
    t[RULE_pass_stmt] = compile_generic_all_nodes;
    t[RULE_break_stmt] = compile_break_cont_stmt;
    t[RULE_continue_stmt] = compile_break_cont_stmt;
    t[RULE_return_stmt] = compile_return_stmt;
    t[RULE_yield_stmt] = compile_yield_stmt;
    t[RULE_raise_stmt] = compile_raise_stmt;
    t[RULE_import_name] = compile_import_name;
    t[RULE_import_from] = compile_import_from;
    t[RULE_global_stmt] = compile_global_nonlocal_stmt;
    t[RULE_nonlocal_stmt] = compile_global_nonlocal_stmt;
    t[RULE_assert_stmt] = compile_assert_stmt;
    t[RULE_async_stmt] = compile_async_stmt;
    t[RULE_if_stmt] = compile_if_stmt;
    t[RULE_while_stmt] = compile_while_stmt;
    t[RULE_for_stmt] = compile_for_stmt;
    t[RULE_try_stmt] = compile_try_stmt;
    t[RULE_with_stmt] = compile_with_stmt;
    t[RULE_suite_block_stmts] = compile_generic_all_nodes;
    t[RULE_namedexpr_test] = compile_namedexpr;
    t[RULE_test_if_expr] = compile_test_if_expr;
    t[RULE_lambdef] = compile_lambdef;
    t[RULE_lambdef_nocond] = compile_lambdef;
    t[RULE_or_test] = compile_or_and_test;
    t[RULE_and_test] = compile_or_and_test;
    t[RULE_not_test_2] = compile_not_test_2;
    t[RULE_comparison] = compile_comparison;
    t[RULE_star_expr] = compile_star_expr;
    t[RULE_expr] = compile_binary_op;
    t[RULE_xor_expr] = compile_binary_op;
    t[RULE_and_expr] = compile_binary_op;
    t[RULE_shift_expr] = compile_term;
    t[RULE_arith_expr] = compile_term;
    t[RULE_term] = compile_term;
    t[RULE_factor_2] = compile_factor_2;
    t[RULE_power] = compile_power;
    t[RULE_atom_expr_await] = compile_atom_expr_await;
    t[RULE_atom_expr_normal] = compile_atom_expr_normal;
    t[RULE_atom_paren] = compile_atom_paren;
    t[RULE_atom_bracket] = compile_atom_bracket;
    t[RULE_atom_brace] = compile_atom_brace;
    t[RULE_trailer_paren] = compile_trailer_paren;
    t[RULE_trailer_bracket] = compile_trailer_bracket;
    t[RULE_trailer_period] = compile_trailer_period;
    t[RULE_subscriptlist] = compile_generic_tuple;
    t[RULE_subscript_2] = compile_subscript;
    t[RULE_subscript_3] = compile_subscript;
    t[RULE_testlist] = compile_generic_tuple;
    t[RULE_dictorsetmaker_item] = compile_dictorsetmaker_item;
    t[RULE_classdef] = compile_classdef;
    t[RULE_yield_expr] = compile_yield_expr;
    t[RULE_const_object] = compile_const_object;
    return t;
}

constexpr std::array<compile_function_t, RULE_const_object + 1> compile_function = make_compile_table();

void compile_node(compiler_t *comp, ol_parse_node_t pn) {
    // Nesting in the source is recursion here: deep enough, it ends in the
    // recursion error instead of overflowing the machine stack.
    ol_stack_check();
    // Absent optional parts are null nodes, so a handler can pass on an else part, for instance,
    // without testing for it.
    if (OL_PARSE_NODE_IS_NULL(pn)) {
        return;
    }
    if (OL_PARSE_NODE_IS_SMALL_INT(pn)) {
        ol_emit_bc_load_const_small_int(E(comp), OL_PARSE_NODE_LEAF_SMALL_INT(pn));
        return;
    }
    if (OL_PARSE_NODE_IS_LEAF(pn)) {
        uintptr_t arg = OL_PARSE_NODE_LEAF_ARG(pn);
        switch (OL_PARSE_NODE_LEAF_KIND(pn)) {
            case OL_PARSE_NODE_ID:
                compile_load_id(comp, static_cast<qstr>(arg));
                return;
            case OL_PARSE_NODE_STRING:
                ol_emit_bc_load_const_str(E(comp), static_cast<qstr>(arg));
                return;
            default:
                break;
        }
        // A leftover newline token is an empty statement and compiles to nothing.
        if (arg == OL_TOKEN_NEWLINE) {
            return;
        }
        if (arg == OL_TOKEN_KW_FALSE || arg == OL_TOKEN_KW_NONE || arg == OL_TOKEN_KW_TRUE) {
            // The three keyword tokens are taken to be numbered one after the other from False on,
            // so False gives 0 and None gives the 1 that many handlers pass directly.
            ol_emit_bc_load_const_tok(E(comp), static_cast<int>(arg - OL_TOKEN_KW_FALSE));
            return;
        }
        if (arg == OL_TOKEN_ELLIPSIS) {
            ol_emit_bc_load_const_ellipsis(E(comp));
            return;
        }
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("invalid syntax"));
        return;
    }
    pns_t *pns = PNS(pn);
    // Sent before the handler runs, so that the instructions it emits count for this node's line.
    // Leaves do not set a line and stay with the last one.
    ol_emit_bc_set_source_line(E(comp), pns->source_line);
    uint8_t kind = KIND(pns);
    if (kind >= compile_function.size() || compile_function[kind] == nullptr) {
        compile_syntax_error(comp, pn, OL_ERROR_TEXT("invalid syntax"));
        return;
    }
    compile_function[kind](comp, pns);
}

// ---------------------------------------------------------------------------
// Per-scope passes.

void compile_scope_params(compiler_t *comp, ol_parse_node_t pn_params, uint8_t list_kind, uint8_t rule_name,
                          uint8_t rule_star, uint8_t rule_dbl_star) {
    // Starts afresh for this scope's own list. Nothing has to be saved, since scopes are compiled
    // one after the other and not within each other.
    comp->have_star = false;
    ol_parse_node_t *nodes;
    size_t n = extract_list(&pn_params, list_kind, &nodes);
    for (size_t i = 0; i < n; i++) {
        compile_scope_func_lambda_param(comp, nodes[i], rule_name, rule_star, rule_dbl_star);
    }
}

// Runs one pass over one scope, from resetting the shared state to the final return; the kinds of
// scope differ in what they put around the body. Nested scopes are not entered: their nodes just
// emit the making of the function, and the driver compiles them on their own turn. The result is
// the emitter's verdict at the end of the pass, and false from the emit pass makes the driver run
// it again.
bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    comp->break_label = LABEL_NONE;
    comp->continue_label = LABEL_NONE;
    comp->cur_except_level = 0;
    comp->break_continue_except_level = 0;
    ol_emit_common_t *ec = &comp->emit_common;
    if (pass == OL_PASS_CODE_SIZE) {
        // ct_cur_child still holds the number of child functions counted in the stack-size pass,
        // so this has to come before the reset below. A scope without children gets a null array.
        ec->children = ec->ct_cur_child ? m_new<ol_raw_code_t *>(ec->ct_cur_child) : nullptr;
    }
    ec->ct_cur_child = 0;
    if (pass == OL_PASS_SCOPE) {
        // Cleared in the scope pass only. enter_handler does nothing but raise the exception
        // depth, so the later passes keep the maximum found here.
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }
    ol_emit_bc_start_pass(E(comp), pass, scope);

    pns_t *pns = OL_PARSE_NODE_IS_STRUCT(scope->pn) ? PNS(scope->pn) : nullptr;
    if (scope->kind == SCOPE_MODULE) {
        // A tree for a single expression returns the value of that expression. Other module code
        // runs for its effects and returns None.
        if (pns != nullptr && KIND(pns) == RULE_eval_input) {
            compile_node(comp, pns->nodes[0]);
        } else {
            compile_node(comp, scope->pn);
            ol_emit_bc_load_const_tok(E(comp), 1);
        }
        ol_emit_bc_return_value(E(comp));
    } else if (scope->kind == SCOPE_FUNCTION) {
        if (pass == OL_PASS_SCOPE) {
            compile_scope_params(comp, pns->nodes[1], RULE_typedargslist, RULE_typedargslist_name,
                                 RULE_typedargslist_star, RULE_typedargslist_dbl_star);
        }
        compile_node(comp, pns->nodes[3]);
        // A body that runs off its end returns None. The extra return is left out if the last
        // instruction emitted was already one.
        if (!ol_emit_bc_last_emit_was_return_value(E(comp))) {
            ol_emit_bc_load_const_tok(E(comp), 1);
            ol_emit_bc_return_value(E(comp));
        }
    } else if (scope->kind == SCOPE_LAMBDA) {
        if (pass == OL_PASS_SCOPE) {
            compile_scope_params(comp, pns->nodes[0], RULE_varargslist, RULE_varargslist_name,
                                 RULE_varargslist_star, RULE_varargslist_dbl_star);
        }
        compile_node(comp, pns->nodes[1]);
        // With a yield in it the lambda is a generator: the value of its expression is dropped and
        // None is returned at the end, whereas a plain lambda returns the value.
        if (scope->scope_flags & OL_SCOPE_FLAG_GENERATOR) {
            ol_emit_bc_pop_top(E(comp));
            ol_emit_bc_load_const_tok(E(comp), 1);
        }
        ol_emit_bc_return_value(E(comp));
    } else if (scope->kind == SCOPE_CLASS) {
        if (pass == OL_PASS_SCOPE) {
            // Entered ahead of the body, so that a method using __class__ or a bare super() has a
            // binding to close over. If one does, the entry becomes a cell, and the body returns
            // that cell to the build-class function, where the finished class can be put into it.
            // Otherwise the body returns None.
            scope_find_or_add_id(scope, OL_QSTR___class__, ID_INFO_KIND_LOCAL);
        }
        // __module__ and __qualname__ are set before the body runs, so the body can read them or
        // assign its own values.
        compile_load_id(comp, OL_QSTR___name__);
        compile_store_id(comp, OL_QSTR___module__);
        ol_emit_bc_load_const_str(E(comp), scope->simple_name);
        compile_store_id(comp, OL_QSTR___qualname__);
        compile_node(comp, pns->nodes[2]);
        id_info_t *id = scope_find(scope, OL_QSTR___class__);
        if (id != nullptr && id->kind == ID_INFO_KIND_CELL) {
            load_cell(comp, id);
        } else {
            ol_emit_bc_load_const_tok(E(comp), 1);
        }
        ol_emit_bc_return_value(E(comp));
    } else {
        // Comprehensions: pns is (element, comp_for).
        pns_t *comp_for = PNS(pns->nodes[1]);
        if (pass == OL_PASS_SCOPE) {
            // The one parameter is the outermost iterable, which compile_comprehension passes in
            // the call. It is registered by hand because the source has no parameter list for it.
            id_info_t *id = scope_find_or_add_id(scope, OL_QSTR_, ID_INFO_KIND_LOCAL);
            id->flags = ID_FLAG_IS_PARAM;
            scope->num_pos_args = 1;
        }
        if (scope->kind == SCOPE_GEN_EXPR) {
            // The argument is already an iterator, so get_iter is not called again. The nulls
            // around it fill up the four words that an iterator on the stack takes, so that
            // for_iter finds the same layout as in the other loops.
            ol_emit_bc_load_null(E(comp));
            compile_load_id(comp, OL_QSTR_);
            ol_emit_bc_load_null(E(comp));
            ol_emit_bc_load_null(E(comp));
        } else {
            int kind = scope->kind == SCOPE_LIST_COMP   ? OL_EMIT_BUILD_LIST
                       : scope->kind == SCOPE_DICT_COMP ? OL_EMIT_BUILD_MAP
                                                        : OL_EMIT_BUILD_SET;
            // The collection is built before the iterator is pushed, so it lies beneath all the
            // loops. When they have finished it is the one value left, and it becomes the return
            // value.
            ol_emit_bc_build(E(comp), 0, kind);
            compile_load_id(comp, OL_QSTR_);
            ol_emit_bc_get_iter(E(comp), true);
        }
        compile_scope_comp_iter(comp, comp_for, pns->nodes[0], 0);
        if (scope->kind == SCOPE_GEN_EXPR) {
            // A generator expression has handed out its elements by yielding them and has no
            // collection to return, so it ends with None.
            ol_emit_bc_load_const_tok(E(comp), 1);
        }
        ol_emit_bc_return_value(E(comp));
    }
    OL_ASSERT(comp->cur_except_level == 0 || comp->compile_error != OL_OBJ_NULL);
    // Labels are counted in the scope pass; later passes draw the same ones.
    OL_ASSERT(pass == OL_PASS_SCOPE || comp->next_label <= E(comp)->max_num_labels);
    return ol_emit_bc_end_pass(E(comp));
}

// The code lists the local number of each cell in one byte.
void check_cell_numbers(compiler_t *comp, const scope_t *scope) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        const id_info_t *id = &scope->id_info[i];
        // Number 255 still fits into the byte and 256 does not. Locals that are not captured may
        // have higher numbers, because the cell list does not mention them.
        if (id->kind == ID_INFO_KIND_CELL && id->local_num > CLOSURE_MAX_CELLS) {
            // The driver takes the scope name for the traceback from scope_cur, so it has to point
            // at the scope at fault.
            comp->scope_cur = const_cast<scope_t *>(scope);
            compile_syntax_error(comp, static_cast<ol_parse_node_t>(scope->pn), OL_ERROR_TEXT("too many local variables for a closure"));
            return;
        }
    }
}

}  // namespace

// Compiles a whole module and returns its raw code with the context that holds the string and
// constant tables. All scopes go through the scope pass before any code is emitted, because a
// nested function can turn a variable of an outer one into a cell. The parse tree is used up, on
// success and on a syntax error alike. A syntax error is raised as the very last step, with file,
// line and scope name attached.
ol_compiled_module_t ol_compile_to_raw_code(ol_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    compiler_t *comp = m_new<compiler_t>(1);
    comp->is_repl = is_repl;
    comp->break_label = LABEL_NONE;
    comp->continue_label = LABEL_NONE;
    ol_emit_common_init(&comp->emit_common, source_file);
    ol_module_context_t *context = m_new<ol_module_context_t>(1);

    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, 0);
    comp->emit = emit_bc_new(&comp->emit_common);

    // Scope pass over every scope, including those it creates on the way.
    unsigned max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == OL_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, OL_PASS_SCOPE);
        // Done right after the scope's own pass. The enclosing scopes come earlier in the list, so
        // their bindings are complete. A name bound by an enclosing function is closed over here;
        // the others remain implicit globals.
        for (size_t i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    if (comp->compile_error == OL_OBJ_NULL) {
        for (scope_t *s = comp->scope_head; s != nullptr; s = s->next) {
            // Needs the final kinds of all identifiers. It cannot be moved into the loop above,
            // where a function further down the list might still capture a variable of this scope.
            scope_compute_things(s);
            check_cell_numbers(comp, s);
        }
        // One emitter serves all scopes, so its label table is sized for the scope that draws the
        // most.
        emit_bc_set_max_num_labels(comp->emit, max_num_labels);
    }
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == OL_OBJ_NULL; s = s->next) {
        // Each scope goes through its stack-size, code-size and emit passes before the next one
        // starts. The emit pass is repeated until compile_scope returns true, and an error in any
        // pass ends the work on all scopes.
        compile_scope(comp, s, OL_PASS_STACK_SIZE);
        if (comp->compile_error == OL_OBJ_NULL) {
            compile_scope(comp, s, OL_PASS_CODE_SIZE);
        }
        while (comp->compile_error == OL_OBJ_NULL && !compile_scope(comp, s, OL_PASS_EMIT)) {
        }
    }

    ol_obj_t error = comp->compile_error;
    if (error != OL_OBJ_NULL) {
        // The last resort for an error that still has no line: the line of the scope that was
        // being compiled.
        if (comp->compile_error_line == 0 && comp->scope_cur != nullptr &&
            OL_PARSE_NODE_IS_STRUCT(comp->scope_cur->pn)) {
            comp->compile_error_line = PNS(comp->scope_cur->pn)->source_line;
        }
        qstr block = OL_QSTR__lt_module_gt_;
        if (comp->scope_cur != nullptr) {
            block = comp->scope_cur->simple_name;
        }
        ol_obj_exception_add_traceback(error, source_file, comp->compile_error_line, block);
    } else {
        ol_emit_common_t *ec = &comp->emit_common;
        // One block: the string table rounded up to whole words, then the
        // constants.
        size_t n_qstr = ec->qstr_map.used;
        // Rounds up to words of four bytes: 5 strings take 10 bytes, and (10 + 3) / 4 gives 3
        // words. The constants behind them therefore start on a word boundary.
        size_t qstr_words = (n_qstr * sizeof(uint16_t) + 3) / 4;
        // The added word keeps the requested size above zero even when both tables are empty.
        uint32_t *block = m_new<uint32_t>(qstr_words + ec->const_obj_len + 1);
        uint16_t *qstr_table = reinterpret_cast<uint16_t *>(block);
        ol_emit_common_qstr_table(ec, qstr_table);
        ol_obj_t *obj_table = reinterpret_cast<ol_obj_t *>(block + qstr_words);
        for (size_t i = 0; i < ec->const_obj_len; i++) {
            obj_table[i] = ec->const_obj_list[i];
        }
        context->constants.qstr_table = qstr_table;
        context->constants.obj_table = obj_table;
        context->constants.n_qstr = static_cast<uint16_t>(n_qstr);
        context->constants.n_obj = static_cast<uint16_t>(ec->const_obj_len);
    }

    // Taken before the scopes are freed, since the raw code is reached through the module scope,
    // which is in that list.
    ol_compiled_module_t result = {module_scope->raw_code, context};
    emit_bc_free(comp->emit);
    ol_parse_tree_clear(parse_tree);
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }
    ol_emit_common_deinit(&comp->emit_common);
    m_del(comp);
    if (error != OL_OBJ_NULL) {
        // nlr_raise does not return, so whatever the compiler allocated for its own use has to be
        // released before this point.
        nlr_raise(error);
    }
    return result;
}


// Wraps the compiled module code in a function object with no defaults, ready to be called. A
// syntax error passes straight through from ol_compile_to_raw_code, and then no function is made.
ol_obj_t ol_compile(ol_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    ol_compiled_module_t cm = ol_compile_to_raw_code(parse_tree, source_file, is_repl);
    // The module's functions run in the globals that are current now.
    cm.context->module.globals = ol_globals_get();
    return ol_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
}
