// Build knobs of the interpreter core, each with its reason. The presets of
// CMakePresets.json switch the debug ones on from the command line.
#pragma once

// Collect the heap before every allocation: with a conservative collector this
// finds objects whose only reference sits where the collector does not look.
#ifndef VELMORA_GC_STRESS
#define VELMORA_GC_STRESS 0
#endif

// Dispatch bytecodes through a table of label addresses instead of a switch;
// both forms share one loop body.
#ifndef VELMORA_COMPUTED_GOTO
#define VELMORA_COMPUTED_GOTO 0
#endif

// Set by the sanitizer preset: code that must not be instrumented (the
// conservative stack scan) checks it.
#ifndef VELMORA_SANITIZE
#define VELMORA_SANITIZE 0
#endif

// Checks of internal invariants; a failure is a programming error.
#ifndef VELMORA_DEBUG_ASSERT
#define VELMORA_DEBUG_ASSERT 1
#endif

// Verify the heap's tables after every collection; a failure is a programming
// error. Costs a pass over the tables per collection.
#ifndef VELMORA_GC_CHECK
#define VELMORA_GC_CHECK VELMORA_DEBUG_ASSERT
#endif

// Let tests make heap allocations fail on purpose (gc_fail_allocs_after), so
// that the paths taken when memory runs out are run too.
#ifndef VELMORA_GC_FAULT_INJECTION
#define VELMORA_GC_FAULT_INJECTION 1
#endif
