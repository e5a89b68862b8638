// The file reader of the host runner: source files read through POSIX with a
// small buffer inline after its header, sized to the file's preferred block
// size (9 to 255 bytes), until the virtual filesystem takes over.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "py/reader.h"
#include "py/runtime.h"

struct ol_reader_posix_t {
    int fd;
    uint8_t bufpos;
    uint8_t buflen;
    uint8_t bufsize;
    byte buf[];
};

static ol_uint_t file_readbyte(void *data) {
    ol_reader_posix_t *reader = static_cast<ol_reader_posix_t *>(data);
    if (reader->bufpos >= reader->buflen) {
        // A short read means the file has ended; reading again could block on
        // a terminal or a pipe.
        if (reader->buflen < reader->bufsize) {
            return OL_READER_EOF;
        }
        ssize_t n = read(reader->fd, reader->buf, reader->bufsize);
        if (n <= 0) {
            reader->buflen = 0;
            reader->bufpos = 0;
            reader->bufsize = 1;  // stays ended: buflen < bufsize from now on
            return OL_READER_EOF;
        }
        reader->buflen = static_cast<uint8_t>(n);
        reader->bufpos = 0;
    }
    return reader->buf[reader->bufpos++];
}

static void file_close(void *data) {
    ol_reader_posix_t *reader = static_cast<ol_reader_posix_t *>(data);
    close(reader->fd);
    m_free(reader);
}

void ol_reader_new_host_file(ol_reader_t *reader, qstr filename) {
    int fd = open(qstr_str(filename), O_RDONLY);
    if (fd < 0) {
        ol_raise_OSError(errno);
    }
    struct stat st;
    size_t bufsize = 25;
    if (fstat(fd, &st) == 0 && st.st_blksize > 0) {
        bufsize = st.st_blksize < 9 ? 9 : st.st_blksize > 255 ? 255 : st.st_blksize;
    }
    ol_reader_posix_t *rf = static_cast<ol_reader_posix_t *>(m_malloc_maybe(sizeof(ol_reader_posix_t) + bufsize));
    if (rf == nullptr) {
        close(fd);
        m_malloc_fail(sizeof(ol_reader_posix_t) + bufsize);
    }
    rf->fd = fd;
    rf->bufsize = static_cast<uint8_t>(bufsize);
    ssize_t n = read(fd, rf->buf, bufsize);
    if (n < 0) {
        int err = errno;
        close(fd);
        m_free(rf);
        ol_raise_OSError(err);
    }
    rf->buflen = static_cast<uint8_t>(n);
    rf->bufpos = 0;
    reader->data = rf;
    reader->readbyte = file_readbyte;
    reader->close = file_close;
}
