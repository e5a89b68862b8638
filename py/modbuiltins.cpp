// The constant globals dictionary of the builtins module: every built-in name
// in its fixed order (the order shows in help() and dir()). The functions live
// in modbuiltins_*.cpp, the types and exception classes in their own files.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objiterators.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Lays out a constant table of name and object pairs and wraps it as the dictionary
// ol_module_builtins_globals. The rows hold interned names and addresses known when the program is
// built, so no code has to fill the table at run time. Two macros write the regular rows:
// FUN(abs), for example, pairs OL_QSTR_abs with the address of ol_builtin_abs_obj. The other rows
// are spelled out in full.
#define FUN(name) {OL_ROM_QSTR(OL_QSTR_##name), OL_ROM_PTR(&ol_builtin_##name##_obj)}
// TYPE(int) pairs OL_QSTR_int with the address of ol_type_int. The argument is pasted into both
// symbols, so a type whose C++ symbol is spelled differently from its Python name needs a full
// row.
#define TYPE(name) {OL_ROM_QSTR(OL_QSTR_##name), OL_ROM_PTR(&ol_type_##name)}

// The array is constexpr, so each value must be an address or word the compiler can fix; an object
// created at run time cannot be listed. The value of __name__ is itself an interned string, hence
// OL_ROM_QSTR on both sides of that row.
constexpr ol_rom_map_elem_t builtins_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_builtins)},
    FUN(__build_class__),
    FUN(__import__),
    FUN(__repl_print__),

    TYPE(bool),
    TYPE(bytes),
    TYPE(bytearray),
    TYPE(complex),
    TYPE(dict),
    TYPE(enumerate),
    TYPE(filter),
    TYPE(float),
    TYPE(frozenset),
    TYPE(int),
    TYPE(list),
    TYPE(map),
    TYPE(memoryview),
    TYPE(object),
    TYPE(property),
    TYPE(range),
    TYPE(reversed),
    TYPE(set),
    TYPE(slice),
    TYPE(str),
    TYPE(super),
    TYPE(tuple),
    TYPE(type),
    TYPE(zip),
    TYPE(classmethod),
    TYPE(staticmethod),

    {OL_ROM_QSTR(OL_QSTR_Ellipsis), OL_ROM_PTR(&ol_const_ellipsis_obj)},
    {OL_ROM_QSTR(OL_QSTR_NotImplemented), OL_ROM_PTR(&ol_const_notimplemented_obj)},

    FUN(abs),
    FUN(all),
    FUN(any),
    FUN(bin),
    FUN(callable),
    FUN(compile),
    FUN(chr),
    FUN(delattr),
    FUN(dir),
    FUN(divmod),
    FUN(eval),
    FUN(exec),
    FUN(getattr),
    FUN(setattr),
    FUN(globals),
    FUN(hasattr),
    FUN(hash),
    {OL_ROM_QSTR(OL_QSTR_help), OL_ROM_PTR(&ol_builtin_help_obj)},
    FUN(hex),
    FUN(id),
    FUN(input),  // names OL_QSTR_input for the interned-string scan
    FUN(isinstance),
    FUN(issubclass),
    FUN(iter),
    FUN(len),
    FUN(locals),
    FUN(max),
    FUN(min),
    FUN(next),
    FUN(oct),
    FUN(open),
    FUN(ord),
    FUN(pow),
    FUN(print),
    FUN(repr),
    FUN(round),
    FUN(sorted),
    FUN(sum),

    TYPE(BaseException),
    TYPE(ArithmeticError),
    TYPE(AssertionError),
    TYPE(AttributeError),
    TYPE(EOFError),
    TYPE(Exception),
    TYPE(GeneratorExit),
    TYPE(ImportError),
    TYPE(IndentationError),
    TYPE(IndexError),
    TYPE(KeyboardInterrupt),
    TYPE(ReloadException),
    TYPE(KeyError),
    TYPE(LookupError),
    TYPE(MemoryError),
    TYPE(NameError),
    TYPE(NotImplementedError),
    TYPE(OSError),
    TYPE(TimeoutError),
    TYPE(ConnectionError),
    TYPE(BrokenPipeError),
    TYPE(OverflowError),
    TYPE(RuntimeError),
    TYPE(StopAsyncIteration),
    TYPE(StopIteration),
    TYPE(SyntaxError),
    TYPE(SystemExit),
    TYPE(TypeError),
    TYPE(UnicodeError),
    TYPE(ValueError),
    TYPE(ZeroDivisionError),
    TYPE(Warning),
    TYPE(FutureWarning),
};
// The array above serves as the dictionary's table, so a new built-in needs a row there and an
// object with the matching symbol, but no change here.
OL_DEFINE_CONST_DICT(ol_module_builtins_globals, builtins_globals_table);
