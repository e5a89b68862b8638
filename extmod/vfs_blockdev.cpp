// Block-device binding: native devices are called directly; Python devices get
// (block number, a bytearray viewing the caller's buffer), and their results
// map None/True to success, False to EIO, a positive int to EINVAL and any
// other int to itself.
#include "extmod/vfs_blockdev.h"

#include "extmod/vfs.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"

// Gives a FAT volume one way to read, write and control a block device, whether native functions
// or a Python object stand behind it. Initialisation fills method slots inside the device record,
// and the transfer and control calls then choose a path from its flags and from which slots are
// null. For native devices the same slots carry a context and function pointers instead of loaded
// methods, so the native flag must be tested before a slot is interpreted. Initialisation only
// adds flags, so the caller must have set the field to a known value first.
static void *native_ctx(const ol_obj_t *slot) { return ol_obj_to_ptr<void>(slot[1]); }

void ol_vfs_blockdev_init_native(ol_vfs_blockdev_t *self, void *ctx, ol_blockdev_native_rw_t read,
                                 ol_blockdev_native_rw_t write, ol_blockdev_native_ioctl_t ioctl) {
    self->flags |= BDEV_NATIVE | BDEV_NEW_PROTOCOL;
    self->block_size = 512;
    self->readblocks[0] = ol_const_none;
    self->readblocks[1] = ol_obj_from_ptr(ctx);
    self->readblocks[2] = ol_obj_from_word(reinterpret_cast<uintptr_t>(read));
    // The null first slot is what marks the device as read-only, the same sign a Python device
    // without writeblocks gives.
    self->writeblocks[0] = write != nullptr ? ol_const_none : OL_OBJ_NULL;
    self->writeblocks[1] = ol_obj_from_ptr(ctx);
    self->writeblocks[2] = ol_obj_from_word(reinterpret_cast<uintptr_t>(write));
    self->u.ioctl[0] = ol_const_none;
    self->u.ioctl[1] = ol_obj_from_ptr(ctx);
    self->u.ioctl[3] = ol_obj_from_word(reinterpret_cast<uintptr_t>(ioctl));
}

// Leaves block_size alone, yet Python transfers size their buffers by it, so it must be set before
// the first read or write.
void ol_vfs_blockdev_init(ol_vfs_blockdev_t *self, ol_obj_t device) {
    ol_load_method(device, OL_QSTR_readblocks, self->readblocks);
    ol_load_method_maybe(device, OL_QSTR_writeblocks, self->writeblocks);
    ol_load_method_maybe(device, OL_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != OL_OBJ_NULL && self->u.ioctl[0] != ol_const_none) {
        self->flags |= BDEV_NEW_PROTOCOL;
    } else {
        // sync and count share the union's storage with the ioctl slots, so they may be loaded
        // only once ioctl is known to be absent. A device may lack sync, but count is required.
        ol_load_method_maybe(device, OL_QSTR_sync, self->u.old.sync);
        ol_load_method(device, OL_QSTR_count, self->u.old.count);
    }
}

static int result_of(ol_obj_t r) {
    // True is settled before the integer conversion, where it would count as a positive 1 and
    // become an error. Of the integers, 0 stays 0, 1 becomes -22 and -19 stays -19.
    if (r == ol_const_none || r == ol_const_true) {
        return 0;
    }
    if (r == ol_const_false) {
        return -5;  // EIO
    }
    ol_int_t v = ol_obj_get_int(r);
    return v > 0 ? -22 : static_cast<int>(v);  // EINVAL for a positive count
}

static int python_rw(ol_vfs_blockdev_t *self, ol_obj_t *meth, size_t block, size_t count, uint8_t *buf) {
    // The stored method array doubles as the call's argument list, with slots 0 and 1 kept for
    // later calls. The bytearray refers to buf itself, so buf must span the whole transfer: 2
    // blocks of 512 bytes make a view of 1024.
    meth[2] = ol_obj_new_int_from_uint(static_cast<ol_uint_t>(block));
    meth[3] = ol_obj_new_bytearray_by_ref(count * self->block_size, buf);
    return result_of(ol_call_method_n_kw(2, 0, meth));
}

int ol_vfs_blockdev_read(ol_vfs_blockdev_t *self, size_t block, size_t count, uint8_t *buf) {
    if (self->flags & BDEV_NATIVE) {
        auto fn = reinterpret_cast<ol_blockdev_native_rw_t>(ol_obj_word(self->readblocks[2]));
        return fn(native_ctx(self->readblocks), buf, static_cast<uint32_t>(block), static_cast<uint32_t>(count));
    }
    return python_rw(self, self->readblocks, block, count, buf);
}

int ol_vfs_blockdev_write(ol_vfs_blockdev_t *self, size_t block, size_t count, const uint8_t *buf) {
    // Tested ahead of the flags so that it covers native and Python devices alike.
    if (self->writeblocks[0] == OL_OBJ_NULL) {
        return -30;  // EROFS
    }
    if (self->flags & BDEV_NATIVE) {
        auto fn = reinterpret_cast<ol_blockdev_native_rw_t>(ol_obj_word(self->writeblocks[2]));
        return fn(native_ctx(self->writeblocks), const_cast<uint8_t *>(buf), static_cast<uint32_t>(block),
                  static_cast<uint32_t>(count));
    }
    return python_rw(self, self->writeblocks, block, count, const_cast<uint8_t *>(buf));
}

ol_obj_t ol_vfs_blockdev_ioctl(ol_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg) {
    // Native devices carry the new-protocol flag too, so this test must come first: the branch
    // below would overwrite the function pointer in slot 3 and call None.
    if (self->flags & BDEV_NATIVE) {
        auto fn = reinterpret_cast<ol_blockdev_native_ioctl_t>(ol_obj_word(self->u.ioctl[3]));
        uint32_t out = 0;
        // The function's bool tells whether out holds an answer; false becomes None, not an error.
        if (fn(native_ctx(self->u.ioctl), static_cast<uint32_t>(cmd), static_cast<uint32_t>(arg), &out)) {
            return ol_obj_new_int_from_uint(out);
        }
        return ol_const_none;
    }
    if (self->flags & BDEV_NEW_PROTOCOL) {
        self->u.ioctl[2] = ol_obj_new_small_int(static_cast<ol_int_t>(cmd));
        self->u.ioctl[3] = ol_obj_new_small_int(static_cast<ol_int_t>(arg));
        return ol_call_method_n_kw(2, 0, self->u.ioctl);
    }
    // Old devices can only sync and report their block count. Other commands, the block size among
    // them, get None, which callers must take as no answer.
    switch (cmd) {
        case OL_BLOCKDEV_IOCTL_SYNC:
            if (self->u.old.sync[0] != OL_OBJ_NULL) {
                ol_call_method_n_kw(0, 0, self->u.old.sync);
            }
            return ol_const_none;
        case OL_BLOCKDEV_IOCTL_BLOCK_COUNT:
            return ol_call_method_n_kw(0, 0, self->u.old.count);
        default:
            return ol_const_none;
    }
}
