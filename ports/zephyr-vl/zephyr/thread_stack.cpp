// The bounds of the calling thread's own stack, for a main thread that the
// kernel did not create (a tool running one program, the unit tests).
//
// For the process's initial thread the C library learns its stack's bounds by
// reading the whole memory map of the process with its formatted scanner,
// which cost an empty program's run more than all of its interpreter work. The
// same answer follows from two facts the process holds: the stack pointer at
// start (its page rounded up is the top the C library reports) and the end of
// the stack's mapping, just above the program's file name, which the kernel
// places at the very top of the stack. The lowest address is the mapping's end
// less the stack's size limit, as the kernel lets the stack grow that far.
// Whatever does not fit these facts goes the C library's way.
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "kernel_internal.h"

// The stack pointer at the process's start, kept by the C library.
extern "C" void *__libc_stack_end;

namespace zkernel {

bool initial_thread_stack(uintptr_t *start, size_t *size) {
    if (gettid() != getpid()) {
        return false;
    }
    const char *file_name = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    uintptr_t page = getauxval(AT_PAGESZ);
    rlimit limit;
    if (file_name == nullptr || page == 0 || (page & (page - 1)) != 0 || getrlimit(RLIMIT_STACK, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY) {
        return false;
    }
    uintptr_t top = (reinterpret_cast<uintptr_t>(__libc_stack_end) & -page) + page;
    uintptr_t names_end = reinterpret_cast<uintptr_t>(file_name) + std::strlen(file_name) + 1;
    uintptr_t mapping_end = (names_end + page - 1) & -page;
    if (mapping_end < top || mapping_end - top >= limit.rlim_cur) {
        return false;
    }
    size_t bytes = (limit.rlim_cur - (mapping_end - top)) / page * page;
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (bytes > top || here < top - bytes || here >= top) {
        return false;
    }
    *start = top - bytes;
    *size = bytes;
    return true;
}

void own_stack_bounds(uintptr_t *start, size_t *size) {
    if (initial_thread_stack(start, size)) {
        return;
    }
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &bytes);
        pthread_attr_destroy(&attr);
    }
    *start = reinterpret_cast<uintptr_t>(addr);
    *size = bytes;
}

}  // namespace zkernel
