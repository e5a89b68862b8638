// The standard stream objects of sys: text streams over the console.
#pragma once

#include "py/obj.h"

struct sys_stdio_obj_t {
    ol_obj_base_t base;
    int fd;
};

extern const ol_obj_type_t sys_stdio_type;
extern const sys_stdio_obj_t ol_sys_stdin_obj;
extern const sys_stdio_obj_t ol_sys_stdout_obj;
extern const sys_stdio_obj_t ol_sys_stderr_obj;

// The stream operations: a count, or -1 with *errcode set (EPERM on the wrong
// descriptor).
ol_uint_t sys_stdio_read(ol_obj_t self, void *buf, ol_uint_t size, int *errcode);
ol_uint_t sys_stdio_write(ol_obj_t self, const void *buf, ol_uint_t size, int *errcode);
ol_uint_t sys_stdio_ioctl(ol_obj_t self, ol_uint_t request, uintptr_t arg, int *errcode);
