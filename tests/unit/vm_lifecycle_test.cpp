// The run lifecycle of the supervisor: what a started run holds, that ending it
// gives the port heap everything back, and the starts it refuses; and the tag
// checks of the object accessors that the checked builds carry.
#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/vm_lifecycle.h"
#include "tests/unit/test_support.h"

// Starts and stops the supervisor's virtual machine on a newly initialised port heap and uses the
// heap's block count to see what is held. SetUp sizes the heap before initialising it, and
// TearDown demands a count of zero, so a test that starts a run must stop it. A separate death
// test, compiled only with the debug assertions, covers the object accessors.
class VmLifecycle : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_TRUE(port_heap_set_size(PORT_HEAP_DEFAULT_SIZE));
        port_heap_init();
        config_.stack_top = test_stack_top();
    }
    void TearDown() override { EXPECT_EQ(port_heap_get_block_count(), 0u); }
    supervisor_vm_config_t config_;
};

TEST_F(VmLifecycle, StartsWithTheBoardsPathAndEndsWithNothingHeld) {
    supervisor_vm_t vm;
    // A second run must not see the first one's objects or interned strings.
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(supervisor_vm_start(&vm, &config_));
        EXPECT_EQ(port_heap_get_block_count(), 2u);
        EXPECT_EQ(str_of(OL_STATE_VM(ol_sys_path), PRINT_REPR), "['', '/', '/lib']");
        EXPECT_EQ(ol_pystack_limit(), config_.pystack_size);
        if (run == 0) {
            // Leaves a trace for the second run to look for; there a lookup result of 0 means the
            // string is not interned.
            qstr_from_str("made_in_the_first_run");
        } else {
            EXPECT_EQ(qstr_find_strn("made_in_the_first_run", 21), 0u);
        }
        supervisor_vm_stop(&vm);
        EXPECT_EQ(port_heap_get_block_count(), 0u);
        supervisor_vm_stop(&vm);  // a second stop does nothing
    }
}

TEST_F(VmLifecycle, TakesTheGivenPath) {
    static const char *const path[] = {"", "/sd"};
    // The length counts entries, and the leading empty string is an entry of its own.
    config_.sys_path = path;
    config_.sys_path_len = 2;
    supervisor_vm_t vm;
    ASSERT_TRUE(supervisor_vm_start(&vm, &config_));
    EXPECT_EQ(str_of(OL_STATE_VM(ol_sys_path), PRINT_REPR), "['', '/sd']");
    supervisor_vm_stop(&vm);
}

TEST_F(VmLifecycle, RefusesWhatItCannotStartAndHoldsNothing) {
    struct Case {
        const char *what;
        size_t pystack, heap;
        bool stack_top;
    };
    // The first two cases ask for the whole port heap for one part, which leaves no room for the
    // other.
    const Case cases[] = {
        {"heap larger than the port heap", 2048, PORT_HEAP_DEFAULT_SIZE, true},
        {"Python stack larger than the port heap", PORT_HEAP_DEFAULT_SIZE, 8192, true},
        {"no heap", 2048, 0, true},
        {"no stack top", 2048, 8192, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a copy of the working configuration, so only the listed values can
        // cause the refusal.
        supervisor_vm_config_t config = config_;
        config.pystack_size = c.pystack;
        config.heap_start_size = c.heap;
        config.stack_top = c.stack_top ? config_.stack_top : nullptr;
        supervisor_vm_t vm;
        EXPECT_FALSE(supervisor_vm_start(&vm, &config));
        EXPECT_EQ(port_heap_get_block_count(), 0u);
        // vm was not initialised, so a refused start must itself clear this field; the stop that
        // follows is then expected to do nothing.
        EXPECT_EQ(vm.heap, nullptr);
        supervisor_vm_stop(&vm);
    }
}

#if VELMORA_DEBUG_ASSERT
TEST(ObjAccessorTags, AWordOfTheWrongKindStopsTheCheckedBuild) {
    // This style runs the test program afresh for the child process instead of continuing from a
    // fork, which is more reliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is matched against the child's error output, so the process must die in
    // the named check and not from some other fault.
    EXPECT_DEATH(ol_obj_small_int_value(ol_obj_new_qstr(1)), "ol_obj_is_small_int");
    EXPECT_DEATH(ol_obj_qstr_value(ol_obj_new_small_int(3)), "ol_obj_is_qstr");
    EXPECT_DEATH(ol_obj_float_get(ol_const_none), "ol_obj_is_float");
    // The pattern is part of the checked condition: a pointer word has its two low bits clear,
    // which a small integer does not.
    EXPECT_DEATH(ol_obj_to_ptr(ol_obj_new_small_int(1)), "& 3");
}
#endif
