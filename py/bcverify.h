// Checks of code bytes that did not come from this firmware's compiler (a
// precompiled file): everything the interpreter reads without checking must
// lie inside the code and its module's tables, and every path must keep the
// value stack and the local numbers inside the frame (the shipped build of the
// interpreter does not check them). Handler counts and the rare scratch words
// of with blocks and unwinding are checked by the interpreter as it runs.
#pragma once

#include "py/misc.h"

struct ol_bc_verify_limits_t {
    size_t n_qstr;      // entries of the module's string table
    size_t n_obj;       // entries of its constant table
    size_t n_children;  // raw codes nested in this one
};

// True when len bytes of code have a well-formed prelude whose indices are in
// range, and a bytecode part whose instructions are all known, whose operands
// are in range, whose jumps land on instructions inside the code and whose
// last instruction does not run past the end. Code that yields must belong to
// a generator. Allocates a scratch bitmap on the heap.
bool ol_bc_verify(const byte *code, size_t len, const ol_bc_verify_limits_t *limits);

// The second half of the check, on bytecode already found well formed: every
// path gives each value-stack slot one kind (object, null, iterator slot,
// handler marker), every instruction takes only kinds it can handle, the
// stack (a marker counted as two words) fits n_state slots, and locals are
// numbered below n_state.
bool ol_bc_verify_stack_kinds(const byte *bytecode, const byte *end, size_t n_state, size_t n_exc_max);
