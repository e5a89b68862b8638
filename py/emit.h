// The bytecode emitter: writes one scope's code (prelude, line table, cells
// and instructions) over the compiler's passes, accounting the value-stack
// depth and choosing the short or long form of every jump. Also the state
// that all scopes of one compilation share: the module's string and constant
// tables and the current scope's children.
#pragma once

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/map.h"
#include "py/scope.h"

enum pass_kind_t : uint8_t {
    OL_PASS_SCOPE = 1,
    OL_PASS_STACK_SIZE = 2,
    OL_PASS_CODE_SIZE = 3,
    OL_PASS_EMIT = 4,
};

// Bit 15 of a label: the jump leaves a for loop whose iterator (4 slots) is on
// the value stack.
constexpr unsigned OL_EMIT_BREAK_FROM_FOR = 0x8000;

struct ol_emit_common_t {
    uint8_t pass;
    uint16_t ct_cur_child;
    ol_raw_code_t **children;
    // The module's string table: interned string -> its index (a small int);
    // index 0 is the file name.
    ol_map_t qstr_map;
    // The module's constants, in index order.
    ol_obj_t *const_obj_list;
    size_t const_obj_len;
    size_t const_obj_alloc;
};

void ol_emit_common_init(ol_emit_common_t *emit_common, qstr source_file);
void ol_emit_common_deinit(ol_emit_common_t *emit_common);
// Fills table[i] with the string of index i, for every entry of the map.
void ol_emit_common_qstr_table(const ol_emit_common_t *emit_common, uint16_t *table);
size_t ol_emit_common_use_qstr(ol_emit_common_t *emit_common, qstr qst);
size_t ol_emit_common_use_const_obj(ol_emit_common_t *emit_common, ol_obj_t obj);
// Strict constant equality: same type, zeros of different sign differ,
// tuples element by element.
bool ol_emit_common_const_equal(ol_obj_t a, ol_obj_t b);

struct emit_t {
    byte dummy_data[5];  // receives the writes of the counting passes
    uint8_t pass;
    bool suppress;  // the code that follows is unreachable and is not written
    int stack_size;
    ol_emit_common_t *emit_common;
    scope_t *scope;
    size_t last_source_line_offset;
    size_t last_source_line;
    size_t max_num_labels;
    size_t *label_offsets;
    size_t code_info_offset;
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    byte *code_base;
    bool overflow;
    size_t n_info;
    size_t n_cell;
    // Where the code info begins in this pass.
    size_t code_info_start;
    // The sizes the size field was written with in this pass.
    size_t n_info_written;
    size_t n_cell_written;
    // Allocated length of code_base (repeated emit passes reuse it).
    size_t code_alloc;
    // The size of every jump in the previous pass, in emission order, and
    // how far the previous pass's offsets lie ahead of this pass's at the
    // current point. Forward jumps are measured in the previous pass's
    // offsets, so a jump never grows from one pass to the next.
    byte *jump_sizes;
    size_t jump_count;
    size_t jump_seq;
    size_t offset_shift;
};

emit_t *emit_bc_new(ol_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void emit_bc_free(emit_t *emit);

void ol_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope);
// False after an emit pass whose code came out shorter than the pass before:
// the compiler runs the emit pass again.
bool ol_emit_bc_end_pass(emit_t *emit);
void ol_emit_bc_set_source_line(emit_t *emit, size_t line);
void ol_emit_bc_label_assign(emit_t *emit, unsigned label);
void ol_emit_bc_adjust_stack_size(emit_t *emit, int delta);
inline bool ol_emit_bc_last_emit_was_return_value(const emit_t *emit) { return emit->suppress; }

// Constants. Token ids of False/None/True are passed as 0, 1, 2 (their order).
void ol_emit_bc_load_const_tok(emit_t *emit, int false_none_true);
void ol_emit_bc_load_const_ellipsis(emit_t *emit);
void ol_emit_bc_load_const_small_int(emit_t *emit, ol_int_t v);
void ol_emit_bc_load_const_str(emit_t *emit, qstr qst);
void ol_emit_bc_load_const_obj(emit_t *emit, ol_obj_t obj);
void ol_emit_bc_load_null(emit_t *emit);

// Names. Local kind 0 is a fast slot, 1 a cell; global kind 0 is the
// name-lookup form, 1 the global form.
enum { OL_EMIT_IDOP_LOCAL_FAST = 0, OL_EMIT_IDOP_LOCAL_DEREF = 1 };
enum { OL_EMIT_IDOP_GLOBAL_NAME = 0, OL_EMIT_IDOP_GLOBAL_GLOBAL = 1 };
void ol_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ol_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void ol_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ol_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void ol_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ol_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);

struct ol_emit_method_table_id_ops_t {
    void (*local)(emit_t *emit, qstr qst, size_t local_num, int kind);
    void (*global)(emit_t *emit, qstr qst, int kind);
};
extern const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_load_id_ops;
extern const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_store_id_ops;
extern const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_delete_id_ops;

// Attribute, subscript and import kinds.
enum { OL_EMIT_ATTR_LOAD = 0, OL_EMIT_ATTR_STORE = 1, OL_EMIT_ATTR_DELETE = 2 };
enum { OL_EMIT_SUBSCR_LOAD = 0, OL_EMIT_SUBSCR_STORE = 1, OL_EMIT_SUBSCR_DELETE = 2 };
enum { OL_EMIT_IMPORT_NAME = 0, OL_EMIT_IMPORT_FROM = 1, OL_EMIT_IMPORT_STAR = 2 };
void ol_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void ol_emit_bc_load_build_class(emit_t *emit);
void ol_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void ol_emit_bc_subscr(emit_t *emit, int kind);
void ol_emit_bc_import(emit_t *emit, qstr qst, int kind);

void ol_emit_bc_dup_top(emit_t *emit);
void ol_emit_bc_dup_top_two(emit_t *emit);
void ol_emit_bc_pop_top(emit_t *emit);
void ol_emit_bc_rot_two(emit_t *emit);
void ol_emit_bc_rot_three(emit_t *emit);

// Control flow. Block kinds of setup_block.
enum { OL_EMIT_SETUP_BLOCK_WITH = 0, OL_EMIT_SETUP_BLOCK_EXCEPT = 1, OL_EMIT_SETUP_BLOCK_FINALLY = 2 };
void ol_emit_bc_jump(emit_t *emit, unsigned label);
void ol_emit_bc_pop_jump_if(emit_t *emit, bool cond, unsigned label);
void ol_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, unsigned label);
void ol_emit_bc_unwind_jump(emit_t *emit, unsigned label, size_t except_depth);
void ol_emit_bc_setup_block(emit_t *emit, unsigned label, int kind);
void ol_emit_bc_with_cleanup(emit_t *emit, unsigned label);
void ol_emit_bc_end_finally(emit_t *emit);
void ol_emit_bc_get_iter(emit_t *emit, bool use_stack);
void ol_emit_bc_for_iter(emit_t *emit, unsigned label);
void ol_emit_bc_for_iter_end(emit_t *emit);
void ol_emit_bc_pop_except_jump(emit_t *emit, unsigned label);
void ol_emit_bc_start_except_handler(emit_t *emit);
void ol_emit_bc_end_except_handler(emit_t *emit);
void ol_emit_bc_return_value(emit_t *emit);
void ol_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void ol_emit_bc_yield(emit_t *emit, int kind);
void ol_emit_bc_async_with_setup_finally(emit_t *emit, unsigned label_aexit_no_exc,
                                         unsigned label_finally_block, unsigned label_ret_unwind_jump);

// Operators and builders. Build kinds.
enum { OL_EMIT_BUILD_TUPLE = 0, OL_EMIT_BUILD_LIST = 1, OL_EMIT_BUILD_MAP = 2, OL_EMIT_BUILD_SET = 3,
       OL_EMIT_BUILD_SLICE = 4 };
// Star flags of the calls: any star or double-star argument.
constexpr unsigned OL_EMIT_STAR_FLAG_SINGLE = 1;
constexpr unsigned OL_EMIT_STAR_FLAG_DOUBLE = 2;
void ol_emit_bc_unary_op(emit_t *emit, ol_unary_op_t op);
void ol_emit_bc_binary_op(emit_t *emit, ol_binary_op_t op);
void ol_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void ol_emit_bc_store_map(emit_t *emit);
void ol_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void ol_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void ol_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void ol_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void ol_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void ol_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void ol_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
