// The file objects of VfsFat: FileIO (bytes) and TextIOWrapper (str) share
// every operation; open parses the mode, applies the write guard, opens the
// FAT file and, for reading, builds a fast-seek cluster map when memory allows.
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"

// Implements Python file objects on top of the FAT module's FIL. fat_vfs_open validates the mode,
// allocates the object and opens the file, after which the stream layer calls the read, write and
// ioctl functions through the protocol tables. Those turn a FAT failure into OL_STREAM_ERROR plus
// an errno, rather than raising. A non-null fp.obj.fs marks a file as open: seek, close and the
// finaliser test it, and a failed open clears it.
static pyb_file_obj_t *as_file(ol_obj_t o) { return ol_obj_to_ptr<pyb_file_obj_t>(o); }

static void file_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<io.%q %p>", static_cast<qstr>(as_file(self_in)->base.type->name), ol_obj_to_ptr<void>(self_in));
}

static ol_uint_t file_read(ol_obj_t self_in, void *buf, ol_uint_t size, int *errcode) {
    UINT n;
    FRESULT res = f_read(&as_file(self_in)->fp, buf, size, &n);
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return OL_STREAM_ERROR;
    }
    // Fewer bytes than asked for means the end of the file was reached, and 0 that nothing was
    // left.
    return n;
}

static ol_uint_t file_write(ol_obj_t self_in, const void *buf, ol_uint_t size, int *errcode) {
    UINT n;
    FRESULT res = f_write(&as_file(self_in)->fp, buf, size, &n);
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return OL_STREAM_ERROR;
    }
    // f_write reports a full volume as success with a short count, so the count has to be checked
    // too. The bytes that did fit have been written.
    if (n != size) {
        *errcode = 28;  // ENOSPC: the volume is full
        return OL_STREAM_ERROR;
    }
    return n;
}

static ol_uint_t file_ioctl(ol_obj_t self_in, ol_uint_t request, uintptr_t arg, int *errcode) {
    FIL *fp = &as_file(self_in)->fp;
    FRESULT res;
    switch (request) {
        case OL_STREAM_SEEK: {
            ol_stream_seek_t *s = reinterpret_cast<ol_stream_seek_t *>(arg);
            // 64-bit arithmetic keeps a negative target, or one beyond the 32-bit range of FAT
            // offsets, visible to the check below instead of wrapping.
            int64_t base = s->whence == 1 ? f_tell(fp) : s->whence == 2 ? f_size(fp) : 0;
            int64_t target = base + s->offset;
            if (target < 0 || target > 0xFFFFFFFF || fp->obj.fs == nullptr) {
                *errcode = OL_EINVAL;
                return OL_STREAM_ERROR;
            }
            res = f_lseek(fp, static_cast<FSIZE_t>(target));
            if (res != FR_OK) {
                break;
            }
            // The position reached is returned, not the one requested: f_lseek stops at the end of
            // a file open only for reading, so seeking to 100 in a 10-byte file gives 10.
            s->offset = static_cast<int32_t>(f_tell(fp));
            return 0;
        }
        case OL_STREAM_FLUSH:
            res = f_sync(fp);
            break;
        case OL_STREAM_CLOSE:
            // Closing twice is allowed.
            res = fp->obj.fs != nullptr ? f_close(fp) : FR_OK;
            // A failed close leaves the file marked open, so the finaliser tries once more.
            if (res == FR_OK) {
                fp->obj.fs = nullptr;
            }
            break;
        default:
            *errcode = OL_EINVAL;
            return OL_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return OL_STREAM_ERROR;
    }
    return 0;
}

// The finaliser: a file dropped while open is closed, and a failure to close
// is not reported.
static ol_obj_t file___del__(ol_obj_t self_in) {
    FIL *fp = &as_file(self_in)->fp;
    // Does nothing after an explicit close, and the mark is cleared whatever f_close returns.
    if (fp->obj.fs != nullptr) {
        f_close(fp);
        fp->obj.fs = nullptr;
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(file___del___obj, file___del__);

// A fast-seek map for a file opened only for reading; the file works without.
static void build_fast_seek_map(FIL *fp) {
    // A table of two entries has no room for any run of clusters. A file with data therefore fails
    // with FR_NOT_ENOUGH_CORE and leaves the size it needs in probe[0].
    DWORD probe[2] = {2, 0};
    fp->cltbl = probe;
    FRESULT res = f_lseek(fp, CREATE_LINKMAP);
    // Detached at once, because probe is on the stack and later reads would follow the pointer.
    fp->cltbl = nullptr;
    if (res != FR_NOT_ENOUGH_CORE) {
        return;  // empty, damaged, or fits in nothing: no map
    }
    DWORD needed = probe[0];
    // This allocator returns null when memory is short, where the file simply goes without a map.
    DWORD *tbl = static_cast<DWORD *>(m_malloc_maybe((needed + 1) * 8));
    if (tbl == nullptr) {
        return;
    }
    // The first entry tells f_lseek the table's capacity in DWORDs. A contiguous file needs 4, so
    // 40 bytes are allocated and 10 is entered.
    tbl[0] = (needed + 1) * 2;
    fp->cltbl = tbl;
    if (f_lseek(fp, CREATE_LINKMAP) != FR_OK) {
        fp->cltbl = nullptr;
        // The FIL keeps an error once set and would refuse later reads, so it is cleared for the
        // file to go on without the map.
        fp->err = 0;
        m_free(tbl);
    }
}

ol_obj_t fat_vfs_open(ol_obj_t self_in, ol_obj_t path_in, ol_obj_t mode_in) {
    fs_user_mount_t *self = ol_obj_to_ptr<fs_user_mount_t>(self_in);
    const char *mode = ol_obj_str_get_str(mode_in);
    BYTE fmode = 0;
    int n_kind = 0, n_bt = 0, n_plus = 0;
    const ol_obj_type_t *type = &ol_type_vfs_fat_textio;
    // Letters may come in any order: "rb+" and "r+b" both give a FileIO with read and write
    // access. An unknown letter sets n_kind to 99, which later letters can only raise, so the
    // check for exactly one kind fails.
    for (const char *m = mode; *m != '\0'; m++) {
        switch (*m) {
            case 'r': fmode |= FA_READ; n_kind++; break;
            case 'w': fmode |= FA_WRITE | FA_CREATE_ALWAYS; n_kind++; break;
            case 'x': fmode |= FA_WRITE | FA_CREATE_NEW; n_kind++; break;
            case 'a': fmode |= FA_WRITE | FA_OPEN_APPEND; n_kind++; break;
            case '+': fmode |= FA_READ | FA_WRITE; n_plus++; break;
            case 'b': type = &ol_type_vfs_fat_fileio; n_bt++; break;
            case 't': type = &ol_type_vfs_fat_textio; n_bt++; break;
            default: n_kind = 99; break;
        }
    }
    if (n_kind != 1 || n_bt > 1 || n_plus > 1) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_mode);
    }
    // Checked before f_open, which for 'w' would already truncate the file.
    if ((fmode & FA_WRITE) && !filesystem_is_writable_by_python(self)) {
        ol_raise_OSError(30);  // EROFS
    }
    pyb_file_obj_t *o = static_cast<pyb_file_obj_t *>(ol_obj_malloc_with_finaliser_helper(sizeof(pyb_file_obj_t), type));
    o->vfs = self_in;
    FRESULT res = f_open(&self->fatfs, &o->fp, ol_obj_str_get_str(path_in), fmode);
    if (res != FR_OK) {
        // The finaliser takes a null fs as closed, so it cannot try to close a file that never
        // opened.
        o->fp.obj.fs = nullptr;
        m_free(o);
        ol_raise_OSError_errno_str(fresult_to_errno_table[res], path_in);
    }
    // A map describes the clusters as they are now and cannot follow a file that grows, so
    // writable files get none.
    if (!(fmode & FA_WRITE)) {
        build_fast_seek_map(&o->fp);
    }
    return ol_obj_from_ptr(o);
}

constexpr ol_rom_map_elem_t file_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&ol_stream_read_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&ol_stream_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_readline), OL_ROM_PTR(&ol_stream_readline_obj)},
    {OL_ROM_QSTR(OL_QSTR_readlines), OL_ROM_PTR(&ol_stream_unbuffered_readlines_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&ol_stream_write_obj)},
    {OL_ROM_QSTR(OL_QSTR_flush), OL_ROM_PTR(&ol_stream_flush_obj)},
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&ol_stream_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_seek), OL_ROM_PTR(&ol_stream_seek_obj)},
    {OL_ROM_QSTR(OL_QSTR_tell), OL_ROM_PTR(&ol_stream_tell_obj)},
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&file___del___obj)},
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&ol_identity_obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&ol_stream___exit___obj)},
};
OL_DEFINE_CONST_DICT(file_locals_dict, file_locals_table);

constexpr ol_stream_p_t fileio_stream_p = {0, file_read, file_write, file_ioctl, false, false, false, false};
// The two tables differ only in the text flag, by which the stream layer returns str here and
// bytes for FileIO.
constexpr ol_stream_p_t textio_stream_p = {0, file_read, file_write, file_ioctl, true, false, false, false};

// The stream iterator flag makes a for loop over a file read it line by line.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_vfs_fat_fileio, OL_QSTR_FileIO, OL_TYPE_FLAG_ITER_STREAM,
                         print, file_print,
                         protocol, &fileio_stream_p,
                         locals_dict, &file_locals_dict);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_vfs_fat_textio, OL_QSTR_TextIOWrapper, OL_TYPE_FLAG_ITER_STREAM,
                         print, file_print,
                         protocol, &textio_stream_p,
                         locals_dict, &file_locals_dict);
