// Compiling and running text: ol_parse_compile_execute, which the import
// system, the executor and exec/eval share, and the compile, exec and eval
// built-ins with their code objects. The current globals and locals are
// switched for the run and restored on every exit, also by exception.
#include "py/builtin.h"
#include "py/compile.h"
#include "py/import.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Turns source text into a function for the module body and, unless only compilation is wanted,
// calls it. Text goes through a lexer, ol_parse and ol_compile, all inside
// ol_parse_compile_execute, where null globals mean that the function is returned without being
// called. The compile built-in stores that function in a code object, and eval and exec accept
// either such an object or text. Each run first saves the current dictionaries and registers their
// restoration, then switches.
OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ol_type_code, OL_QSTR_code, OL_TYPE_FLAG_NONE);

namespace {

// node must stay the first member: only its address is registered, and restore_dicts casts the
// pointer it receives to the whole struct. The struct lives on the stack of the function that runs
// the code, which must pop the callback before it returns.
struct saved_dicts_t {
    nlr_jump_callback_node_t node;
    ol_obj_dict_t *globals;
    ol_obj_dict_t *locals;
};

void restore_dicts(void *ctx) {
    saved_dicts_t *s = static_cast<saved_dicts_t *>(ctx);
    ol_globals_set(s->globals);
    ol_locals_set(s->locals);
}

// The order matters. The old dictionaries are read before they are replaced, and the callback is
// registered before the first change, so there is no moment when an exception could leave the new
// ones in place.
void switch_dicts(saved_dicts_t *s, ol_obj_dict_t *globals, ol_obj_dict_t *locals) {
    s->globals = ol_globals_get();
    s->locals = ol_locals_get();
    nlr_push_jump_callback(&s->node, restore_dicts);
    ol_globals_set(globals);
    ol_locals_set(locals);
}

}  // namespace

ol_obj_t ol_parse_compile_execute(ol_lexer_t *lex, ol_parse_input_kind_t input_kind, ol_obj_dict_t *globals,
                                  ol_obj_dict_t *locals) {
    saved_dicts_t saved;
    switch_dicts(&saved, globals, locals);
    // Taken before the lexer is handed to ol_parse, so lex is not touched afterwards.
    qstr source_name = lex->source_name;
    ol_parse_tree_t tree = ol_parse(lex, input_kind);
    ol_obj_t fun = ol_compile(&tree, source_name, input_kind == OL_PARSE_SINGLE_INPUT);
    // Parsing and compiling happen after the switch, so a syntax error also passes through the
    // restoring callback.
    ol_obj_t ret = globals != nullptr ? ol_call_function_0(fun) : fun;
    // The argument true runs the callback as it is removed, so normal returns restore the
    // dictionaries the same way as exceptions do.
    nlr_pop_jump_callback(true);
    return ret;
}

// compile(source, filename, mode[, flags, dont_inherit, optimize]); the last
// three are accepted and ignored.
static ol_obj_t builtin_compile(size_t, const ol_obj_t *args) {
    size_t len;
    const char *text;
    if (ol_obj_is_str(args[0]) || ol_obj_is_type(args[0], &ol_type_bytes)) {
        text = reinterpret_cast<const char *>(ol_obj_str_get_data(args[0], &len));
    } else {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_source),
                                static_cast<qstr>(OL_QSTR_str), ol_obj_get_type_qstr(args[0]));
    }
    if (!ol_obj_is_str(args[1])) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_filename),
                                static_cast<qstr>(OL_QSTR_str), ol_obj_get_type_qstr(args[1]));
    }
    size_t fn_len;
    const char *fn = reinterpret_cast<const char *>(ol_obj_str_get_data(args[1], &fn_len));
    // The name is interned because the lexer identifies its source by a qstr.
    qstr filename = qstr_from_strn(fn, fn_len);
    ol_parse_input_kind_t kind;
    if (ol_obj_equal(args[2], ol_obj_new_qstr(OL_QSTR_exec))) {
        kind = OL_PARSE_FILE_INPUT;
    } else if (ol_obj_equal(args[2], ol_obj_new_qstr(OL_QSTR_eval))) {
        kind = OL_PARSE_EVAL_INPUT;
    } else if (ol_obj_equal(args[2], ol_obj_new_qstr(OL_QSTR_single))) {
        kind = OL_PARSE_SINGLE_INPUT;
    } else {
        ol_raise_ValueError(OL_ERROR_TEXT("bad compile mode"));
    }
    ol_obj_code_t *code = static_cast<ol_obj_code_t *>(ol_obj_malloc_helper(sizeof(ol_obj_code_t), &ol_type_code));
    // Compiling allocates memory, so the field is given a defined value before it starts.
    code->module_fun = OL_OBJ_NULL;
    ol_obj_t code_obj = ol_obj_from_ptr(code);
    ol_lexer_t *lex = ol_lexer_new_from_str_len(filename, text, len, 0);
    // Null dictionaries request the function itself, which eval or exec can call later.
    code->module_fun = ol_parse_compile_execute(lex, kind, nullptr, nullptr);
    return code_obj;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_compile_obj, 3, 6, builtin_compile);

// Checks the type before the pointer is cast. Ordered dictionaries pass as well, and anything else
// raises a TypeError without a message.
static ol_obj_dict_t *dict_arg(ol_obj_t arg) {
    if (!ol_obj_is_dict_or_ordereddict(arg)) {
        ol_raise_msg(&ol_type_TypeError, nullptr);
    }
    return ol_obj_to_ptr<ol_obj_dict_t>(arg);
}

static ol_obj_t eval_exec_helper(size_t n_args, const ol_obj_t *args, ol_parse_input_kind_t kind) {
    ol_obj_dict_t *globals = ol_globals_get();
    ol_obj_dict_t *locals = ol_locals_get();
    // None counts as not given. A globals argument alone also becomes the locals, and with None
    // for globals a locals argument replaces only the locals.
    if (n_args > 1 && args[1] != ol_const_none) {
        globals = dict_arg(args[1]);
        locals = globals;
    }
    if (n_args > 2 && args[2] != ol_const_none) {
        locals = dict_arg(args[2]);
    }
    if (ol_obj_is_type(args[0], &ol_type_code)) {
        ol_obj_t fun = ol_obj_to_ptr<ol_obj_code_t>(args[0])->module_fun;
        saved_dicts_t saved;
        switch_dicts(&saved, globals, locals);
        if (ol_obj_is_type(fun, &ol_type_fun_bc)) {
            // The context is shared by every function of the compiled text;
            // it runs in the namespace it is given now.
            const ol_module_context_t *context = ol_obj_to_ptr<ol_obj_fun_bc_t>(fun)->context;
            // Functions find their globals through this context, so switching the current
            // dictionary alone would not reach them. The assignment stays after the run, until
            // another run of the same code replaces it.
            const_cast<ol_module_context_t *>(context)->module.globals = globals;
        }
        ol_obj_t ret = ol_call_function_0(fun);
        nlr_pop_jump_callback(true);
        return ret;
    }
    // The text is read in place; args keeps its owner alive meanwhile.
    const char *text;
    size_t len;
    if (ol_obj_is_str(args[0]) || ol_obj_is_type(args[0], &ol_type_bytes)) {
        text = reinterpret_cast<const char *>(ol_obj_str_get_data(args[0], &len));
    } else {
        ol_buffer_info_t bufinfo;
        // Other objects must offer a readable buffer, or this call raises.
        ol_get_buffer_raise(args[0], &bufinfo, OL_BUFFER_READ);
        text = static_cast<const char *>(bufinfo.buf);
        len = bufinfo.len;
    }
    ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, text, len, 0);
    return ol_parse_compile_execute(lex, kind, globals, locals);
}

// The parse kind affects text only. A code object runs in the mode it was compiled with, whichever
// of eval and exec receives it.
static ol_obj_t builtin_eval(size_t n_args, const ol_obj_t *args) {
    return eval_exec_helper(n_args, args, OL_PARSE_EVAL_INPUT);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_eval_obj, 1, 3, builtin_eval);

static ol_obj_t builtin_exec(size_t n_args, const ol_obj_t *args) {
    return eval_exec_helper(n_args, args, OL_PARSE_FILE_INPUT);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_exec_obj, 1, 3, builtin_exec);
