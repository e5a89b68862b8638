// The memory reader. (The file reader belongs to the port: it needs the
// filesystem.)
#include "py/reader.h"

#include "py/runtime.h"

static ol_uint_t mem_readbyte(void *data) {
    ol_reader_mem_t *reader = static_cast<ol_reader_mem_t *>(data);
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return OL_READER_EOF;
}

static void mem_close(void *data) {
    ol_reader_mem_t *reader = static_cast<ol_reader_mem_t *>(data);
    if (reader->free_len != 0 && reader->free_len != static_cast<size_t>(-1)) {
        m_free(const_cast<byte *>(reader->beg));
    }
    m_free(reader);
}

void ol_reader_new_mem(ol_reader_t *reader, const byte *buf, size_t len, size_t free_len) {
    ol_reader_mem_t *rm = m_new<ol_reader_mem_t>(1);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}

// ol_reader_new_file, which reads a file, comes with the mount table
// (extmod/vfs_reader.cpp), and reads the host's files while nothing is mounted.
