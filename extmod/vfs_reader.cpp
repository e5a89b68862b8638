// The character reader of files on mounted filesystems: a file opened for
// binary reading through the mount table, read in small chunks.
#include <cstring>

#include "extmod/vfs.h"
#include "py/objstr.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"

// Feeds a reader one byte at a time from a file on a mounted filesystem. ol_reader_new_file opens
// the file and gives the reader a heap record with two callbacks: vfs_readbyte refills the
// record's buffer whenever it runs out, and vfs_close closes the file and frees the record. With
// no mount table, or for a name equal to ol_reader_host_file, the host file reader is set up
// instead.
const char *ol_reader_host_file;

namespace {

constexpr size_t CHUNK = 32;

struct vfs_reader_t {
    ol_obj_t file;
    uint16_t len;
    uint16_t pos;
    byte buf[CHUNK];
};

ol_uint_t vfs_readbyte(void *data) {
    vfs_reader_t *r = static_cast<vfs_reader_t *>(data);
    if (r->pos >= r->len) {
        // A fresh record has len 0 and pos 0, which leads to the first read; len 0 with pos 1
        // marks the end, so later calls return end of file without touching the stream again.
        if (r->len == 0 && r->pos != 0) {
            return OL_READER_EOF;
        }
        int err;
        ol_uint_t n = ol_get_stream(r->file)->read(r->file, r->buf, CHUNK, &err);
        if (n == OL_STREAM_ERROR || n == 0) {
            r->len = 0;
            r->pos = 1;  // stays ended
            return OL_READER_EOF;
        }
        r->len = static_cast<uint16_t>(n);
        r->pos = 0;
    }
    return r->buf[r->pos++];
}

void vfs_close(void *data) {
    vfs_reader_t *r = static_cast<vfs_reader_t *>(data);
    ol_stream_close(r->file);
    m_free(r);
}

}  // namespace

void ol_reader_new_file(ol_reader_t *reader, qstr filename) {
    const char *name = qstr_str(filename);
    if (ol_vfs_mount_table() == nullptr || (ol_reader_host_file != nullptr && std::strcmp(name, ol_reader_host_file) == 0)) {
        ol_reader_new_host_file(reader, filename);
        return;
    }
    ol_obj_t args[2] = {ol_obj_new_qstr(filename), ol_obj_new_qstr(OL_QSTR_rb)};
    vfs_reader_t *r = m_new<vfs_reader_t>(1);
    r->file = ol_vfs_open(2, args, nullptr);
    r->len = 0;
    r->pos = 0;
    reader->data = r;
    reader->readbyte = vfs_readbyte;
    reader->close = vfs_close;
}
