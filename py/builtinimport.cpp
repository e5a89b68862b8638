// __import__: makes a relative name absolute, then walks the dotted name one
// component at a time, taking each from sys.modules, the built-in module
// table or the drive (package directory, X.py, X.olc, bare directory, in that
// order of preference). A module being loaded sits in sys.modules from before
// its body runs until the body fails, so circular imports see it half built.
#include <cstring>

#include "py/builtin.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/import.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/olcload.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"

namespace {

// File paths are built here, on the machine stack; nothing longer fits.
constexpr size_t PATH_BUF_SIZE = 96;

// len excludes the terminating zero, and buf[len] is zero after each helper, so buf can be passed
// as a C string at any time. A new buffer holds nothing valid until path_truncate(&p, 0) has run.
struct path_buf_t {
    size_t len;
    char buf[PATH_BUF_SIZE];
};

void path_append(path_buf_t *p, const char *s, size_t n) {
    // Counts the terminator too: with 90 characters present, 5 more fit exactly, and 6 more raise
    // a RuntimeError before anything is copied.
    if (p->len + n + 1 > PATH_BUF_SIZE) {
        ol_raise_msg(&ol_type_RuntimeError, nullptr);
    }
    std::memcpy(p->buf + p->len, s, n);
    p->len += n;
    p->buf[p->len] = '\0';
}

void path_append_str(path_buf_t *p, const char *s) { path_append(p, s, std::strlen(s)); }

// Only cuts back to a length the path has already had, which is how the probes drop a suffix and
// try the next one.
void path_truncate(path_buf_t *p, size_t len) {
    p->len = len;
    p->buf[len] = '\0';
}

bool path_ends_with(const path_buf_t *p, const char *suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first, so the comparison cannot start before the buffer.
    return p->len >= n && std::memcmp(p->buf + p->len - n, suffix, n) == 0;
}

// p ends in ".py": that file, else the same name with ".olc".
ol_import_stat_t stat_file_py_or_olc(path_buf_t *p) {
    if (ol_vfs_import_stat(p->buf) == OL_IMPORT_STAT_FILE) {
        return OL_IMPORT_STAT_FILE;
    }
    // Drops the three characters of ".py", so lib/x.py becomes lib/x.olc. When the probe succeeds,
    // p names the file that was found and do_load can choose the loader by its ending.
    path_truncate(p, p->len - 3);
    path_append_str(p, ".olc");
    return ol_vfs_import_stat(p->buf) == OL_IMPORT_STAT_FILE ? OL_IMPORT_STAT_FILE : OL_IMPORT_STAT_NO_EXIST;
}

// DIR leaves p naming the directory, FILE naming the file.
ol_import_stat_t stat_module(path_buf_t *p) {
    size_t base_len = p->len;
    if (ol_vfs_import_stat(p->buf) != OL_IMPORT_STAT_DIR) {
        path_append_str(p, ".py");
        return stat_file_py_or_olc(p);
    }
    // A directory with an __init__ file wins over a file of the same name next to it.
    path_append_str(p, "/__init__.py");
    ol_import_stat_t st = stat_file_py_or_olc(p);
    // Cut back before the result is examined, because callers expect the directory name and not
    // its __init__ file.
    path_truncate(p, base_len);
    if (st == OL_IMPORT_STAT_FILE) {
        return OL_IMPORT_STAT_DIR;
    }
    // A directory without __init__ gives way to X.py or X.olc beside it, and is itself accepted
    // only when neither exists.
    path_append_str(p, ".py");
    if (stat_file_py_or_olc(p) == OL_IMPORT_STAT_FILE) {
        return OL_IMPORT_STAT_FILE;
    }
    path_truncate(p, base_len);
    return OL_IMPORT_STAT_DIR;
}

// Globals and locals of the importer, restored on every exit from a
// precompiled module's body.
struct saved_dicts_t {
    // Has to be the first member, since restore_dicts turns the registered node's address back
    // into the struct.
    nlr_jump_callback_node_t node;
    ol_obj_dict_t *globals;
    ol_obj_dict_t *locals;
};

void restore_dicts(void *ctx) {
    saved_dicts_t *s = static_cast<saved_dicts_t *>(ctx);
    ol_globals_set(s->globals);
    ol_locals_set(s->locals);
}

// The module object is the file's context: its tables live in it.
void do_load_olc(ol_obj_module_t *module, qstr file) {
    ol_compiled_module_t cm = {nullptr, reinterpret_cast<ol_module_context_t *>(module)};
    // Reading the file comes before the dictionaries are switched, so a failure here has nothing
    // to restore.
    ol_raw_code_load_file(file, &cm);
    // Set before the body runs, so that the body can read __file__.
    ol_obj_dict_store(ol_obj_from_ptr(module->globals), ol_obj_new_qstr(OL_QSTR___file__), ol_obj_new_qstr(file));
    // The aggregate records the importer's dictionaries, which must happen before the two setters
    // below.
    saved_dicts_t saved = {{nullptr, nullptr}, ol_globals_get(), ol_locals_get()};
    nlr_push_jump_callback(&saved.node, restore_dicts);
    ol_globals_set(module->globals);
    // At module level globals and locals are the same dictionary, so names assigned by the body
    // become attributes of the module.
    ol_locals_set(module->globals);
    ol_call_function_0(ol_make_function_from_proto_fun(cm.rc, cm.context, nullptr));
    // Passing true runs restore_dicts on the normal path as well.
    nlr_pop_jump_callback(true);
}

void do_load(ol_obj_module_t *module, const path_buf_t *p) {
    qstr source_name = qstr_from_strn(p->buf, p->len);
    // The ending that the probe left in the path selects the loader. Precompiled files switch
    // dictionaries in do_load_olc, while source files leave that to ol_parse_compile_execute.
    if (path_ends_with(p, ".olc")) {
        do_load_olc(module, source_name);
        return;
    }
    ol_lexer_t *lex = ol_lexer_new_from_file(source_name);
    ol_obj_t globals = ol_obj_from_ptr(module->globals);
    ol_obj_dict_store(globals, ol_obj_new_qstr(OL_QSTR___file__), ol_obj_new_qstr(source_name));
    ol_parse_compile_execute(lex, OL_PARSE_FILE_INPUT, module->globals, module->globals);
}

// Removes a module whose load failed from sys.modules.
struct unload_node_t {
    // First member for the same reason as in saved_dicts_t: unload_on_error casts the node's
    // address to the struct.
    nlr_jump_callback_node_t node;
    qstr full;
};

// Works from the full dotted name alone, and finding no entry is no error.
void unload_on_error(void *ctx) {
    unload_node_t *n = static_cast<unload_node_t *>(ctx);
    ol_map_lookup(&OL_STATE_VM(ol_loaded_modules_dict).map, ol_obj_new_qstr(n->full),
                  OL_MAP_LOOKUP_REMOVE_IF_FOUND);
}

// Creates the module, runs its file and attaches it to its parent. p and st must come from
// stat_module: for a directory p names the directory itself, otherwise the file to load.
ol_obj_t load_module(qstr full, qstr component, ol_obj_t outer, path_buf_t *p, ol_import_stat_t st) {
    ol_obj_module_t *module = ol_obj_new_module(full);
    unload_node_t unload = {{nullptr, nullptr}, full};
    nlr_push_jump_callback(&unload.node, unload_on_error);
    if (st == OL_IMPORT_STAT_DIR) {
        // Stored while p still names the directory, and before __init__ runs, because
        // import_component reads __path__ when the body imports its own submodules.
        ol_obj_dict_store(ol_obj_from_ptr(module->globals), ol_obj_new_qstr(OL_QSTR___path__),
                          ol_obj_new_str(p->buf, p->len));
        path_append_str(p, "/__init__.py");
        // stat_module reports a package and a bare directory alike, so the file is probed again. A
        // bare directory runs no code and yields a module that only has its __path__.
        if (stat_file_py_or_olc(p) == OL_IMPORT_STAT_FILE) {
            do_load(module, p);
        }
    } else {
        do_load(module, p);
    }
    // Reclaims what parsing and running the body left behind before the import goes on.
    gc_collect();
    // The parent gets the attribute only once the body has succeeded. The unload callback is still
    // active, so an error in this store also removes the module.
    if (outer != OL_OBJ_NULL) {
        ol_store_attr(outer, component, ol_obj_from_ptr(module));
    }
    // The argument false removes the callback without running it. Running it here would unload the
    // module that was just loaded.
    nlr_pop_jump_callback(false);
    return ol_obj_from_ptr(module);
}

[[noreturn]] void raise_no_module(qstr full) {
    ol_raise_msg_varg(&ol_type_ImportError, OL_ERROR_TEXT("no module named '%q'"), full);
}

// One component: full is the name up to its end, component its own text.
ol_obj_t import_component(qstr full, qstr component, ol_obj_t outer, size_t n_path, const ol_obj_t *path_items) {
    if (n_path > 0) {
        // The key is the full dotted name, so a.b and a top-level b are separate entries.
        ol_map_elem_t *elem = ol_map_lookup(&OL_STATE_VM(ol_loaded_modules_dict).map,
                                            ol_obj_new_qstr(full), OL_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    path_buf_t p;
    path_truncate(&p, 0);
    size_t component_len;
    const char *component_str = reinterpret_cast<const char *>(qstr_data(component, &component_len));
    if (outer != OL_OBJ_NULL) {
        if (ol_obj_is_type(outer, &ol_type_module)) {
            ol_map_t *globals = &ol_obj_to_ptr<ol_obj_module_t>(outer)->globals->map;
            // A built-in module with a fixed table can hold its submodules as plain attributes, so
            // those are tried before any __path__. The type test keeps an ordinary function or
            // constant from being taken for a submodule.
            if (globals->is_fixed) {
                ol_map_elem_t *elem = ol_map_lookup(globals, ol_obj_new_qstr(component), OL_MAP_LOOKUP);
                if (elem != nullptr && ol_obj_is_type(elem->value, &ol_type_module)) {
                    return elem->value;
                }
            }
        }
        ol_obj_t dest[2];
        ol_load_method_maybe(outer, OL_QSTR___path__, dest);
        // Without a string __path__ the parent is no package, so importing a.b fails when a came
        // from a single file.
        if (dest[0] == OL_OBJ_NULL || !ol_obj_is_str(dest[0])) {
            raise_no_module(full);
        }
        size_t dir_len;
        const char *dir = reinterpret_cast<const char *>(ol_obj_str_get_data(dest[0], &dir_len));
        path_append(&p, dir, dir_len);
        path_append_str(&p, "/");
        path_append(&p, component_str, component_len);
        ol_import_stat_t st = stat_module(&p);
        if (st == OL_IMPORT_STAT_NO_EXIST) {
            raise_no_module(full);
        }
        return load_module(full, component, outer, &p, st);
    }
    // Modules found by this first lookup cannot be replaced by a file on the drive, since it
    // precedes the search of sys.path.
    ol_obj_t module = ol_module_get_builtin(component, false);
    if (module != OL_OBJ_NULL) {
        return module;
    }
    for (size_t i = 0; i < n_path; i++) {
        path_truncate(&p, 0);
        // Entries that are not strings are passed over without an error.
        if (!ol_obj_is_str(path_items[i])) {
            continue;
        }
        size_t entry_len;
        const char *entry = reinterpret_cast<const char *>(ol_obj_str_get_data(path_items[i], &entry_len));
        path_append(&p, entry, entry_len);
        // An empty entry adds no separator, so the probe looks for x and not for /x at the root.
        if (entry_len > 0) {
            path_append_str(&p, "/");
        }
        path_append(&p, component_str, component_len);
        ol_import_stat_t st = stat_module(&p);
        if (st != OL_IMPORT_STAT_NO_EXIST) {
            // Returns at once, so path_items is not read again after the module's code has had a
            // chance to change sys.path.
            return load_module(full, component, OL_OBJ_NULL, &p, st);
        }
    }
    // Reached only when no path entry matched, so a file on the drive takes precedence over the
    // modules that this second lookup adds.
    module = ol_module_get_builtin(component, true);
    if (module == OL_OBJ_NULL) {
        raise_no_module(full);
    }
    return module;
}

// The absolute name of a relative import of name (len bytes) at level.
qstr resolve_relative(ol_obj_t globals_arg, const char *name, size_t len, ol_int_t level) {
    ol_obj_t globals;
    if (globals_arg != OL_OBJ_NULL && globals_arg != ol_const_none) {
        if (!ol_obj_is_dict_or_ordereddict(globals_arg)) {
            ol_raise_msg(&ol_type_TypeError, nullptr);
        }
        globals = globals_arg;
    } else {
        globals = ol_obj_from_ptr(ol_globals_get());
    }
    ol_obj_t this_name_obj = ol_obj_dict_get(globals, ol_obj_new_qstr(OL_QSTR___name__));
    ol_map_t *map = ol_obj_dict_get_map(globals);
    // A package counts as its own first level: inside package a.b, level 1 means a.b, while inside
    // module a.b.c the last component has to be removed to get there.
    if (ol_map_lookup(map, ol_obj_new_qstr(OL_QSTR___path__), OL_MAP_LOOKUP) != nullptr) {
        level--;
    }
    size_t this_len;
    const char *this_name = reinterpret_cast<const char *>(ol_obj_str_get_data(this_name_obj, &this_len));
    size_t pos = this_len;
    // Walks back from the end and uses up one level at each dot. For a.b.c at level 1 it stops at
    // pos = 3, leaving a.b.
    while (level > 0 && pos > 0) {
        pos--;
        if (this_name[pos] == '.') {
            level--;
        }
    }
    // The name ran out before the levels did, as with a top-level module a at level 1.
    if (pos == 0) {
        ol_raise_msg(&ol_type_ImportError, OL_ERROR_TEXT("can't perform relative import"));
    }
    // With an empty name, as in "from . import x", the result is the package name alone, with no
    // trailing dot. Adding d to a.b needs 3 + 1 + 1 = 5 bytes.
    size_t new_len = pos + (len > 0 ? 1 + len : 0);
    char *buf = static_cast<char *>(ol_pystack_alloc(new_len));
    std::memcpy(buf, this_name, pos);
    if (len > 0) {
        buf[pos] = '.';
        std::memcpy(buf + pos + 1, name, len);
    }
    // Interned before the temporary buffer is released.
    qstr result = qstr_from_strn(buf, new_len);
    ol_pystack_free(buf);
    return result;
}

}  // namespace

// The arguments are name, globals, locals, fromlist and level, and the locals are not read. The
// loop imports each prefix of the name in turn and passes every module on as the parent of the
// next.
ol_obj_t ol_builtin___import___default(size_t n_args, const ol_obj_t *args) {
    ol_obj_t fromlist = n_args > 3 ? args[3] : ol_const_none;
    ol_int_t level = n_args > 4 ? ol_obj_get_int(args[4]) : 0;
    if (level < 0) {
        ol_raise_msg(&ol_type_ValueError, nullptr);
    }
    if (!ol_obj_is_str(args[0])) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_name),
                                static_cast<qstr>(OL_QSTR_str), ol_obj_get_type_qstr(args[0]));
    }
    size_t len;
    const char *name = reinterpret_cast<const char *>(ol_obj_str_get_data(args[0], &len));
    if (level > 0) {
        qstr absolute = resolve_relative(n_args > 1 ? args[1] : OL_OBJ_NULL, name, len, level);
        name = reinterpret_cast<const char *>(qstr_data(absolute, &len));
    }
    // Tested after relative names are resolved, because an empty name is valid when level is above
    // 0.
    if (len == 0) {
        ol_raise_msg(&ol_type_ValueError, nullptr);
    }

    // A missing sys.path (after `del sys.path`) counts as an empty one.
    size_t n_path = 0;
    ol_obj_t *path_items = nullptr;
    if (OL_STATE_VM(ol_sys_path) != OL_OBJ_NULL) {
        ol_obj_get_array(OL_STATE_VM(ol_sys_path), &n_path, &path_items);
    }

    ol_obj_t top = OL_OBJ_NULL;
    ol_obj_t outer = OL_OBJ_NULL;
    size_t start = 0;
    // The bound includes len, so a trailing dot yields one more, empty component: for "a." the
    // second round starts at 2 and is rejected. For "a" the next start is 2, past the length of 1,
    // and the loop ends.
    while (start <= len) {
        size_t end = start;
        while (end < len && name[end] != '.') {
            end++;
        }
        // An empty component or one holding a path separator names nothing
        // a probe should look for.
        if (end == start || std::memchr(name + start, '/', end - start) != nullptr ||
            std::memchr(name + start, '\0', end - start) != nullptr) {
            raise_no_module(qstr_from_strn(name, len));
        }
        // For a.b.c the rounds use the full names a, a.b and a.b.c, with the components a, b and
        // c.
        qstr full = qstr_from_strn(name, end);
        qstr component = qstr_from_strn(name + start, end - start);
        // Loading a module may run code that changes sys.path.
        ol_obj_t module = import_component(full, component, outer, n_path, path_items);
        if (OL_STATE_VM(ol_sys_path) != OL_OBJ_NULL) {
            // Fetched again after each component, because the item array may have moved or changed
            // length.
            ol_obj_get_array(OL_STATE_VM(ol_sys_path), &n_path, &path_items);
        } else {
            n_path = 0;
        }
        outer = module;
        if (top == OL_OBJ_NULL) {
            top = module;
        }
        start = end + 1;
    }
    // "import a.b" binds a, so without a fromlist the first module is returned. "from a.b import
    // c" needs the last one, a.b.
    return fromlist == ol_const_none ? top : outer;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin___import___obj, 1, 5, ol_builtin___import___default);
