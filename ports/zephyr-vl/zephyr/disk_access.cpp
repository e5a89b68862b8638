// The disk-access layer: a list of registered disks, looked up by name.
#include <zephyr/storage/disk_access.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>

namespace {
// Keeps registered disks in a linked list threaded through the caller's own disk_info records, so
// registering allocates nothing. The access calls look the disk up by name, then forward to its
// ops table and return what the driver returns. The mutex guards the list alone: it is released
// before a driver op runs, so a slow op does not hold up other lookups, and a record must stay
// alive while it is registered or in use.
pthread_mutex_t disks_lock = PTHREAD_MUTEX_INITIALIZER;
disk_info *disks;

disk_info *find(const char *name) {
    pthread_mutex_lock(&disks_lock);
    disk_info *d = disks;
    while (d != nullptr && std::strcmp(d->name, name) != 0) {
        d = d->next;
    }
    pthread_mutex_unlock(&disks_lock);
    return d;
}
}  // namespace

int disk_access_register(disk_info *disk) {
    if (disk == nullptr || disk->name == nullptr || disk->ops == nullptr) {
        return -EINVAL;
    }
    if (find(disk->name) != nullptr) {
        // Names must be unique, since the name is the only key the access calls have.
        return -EALREADY;
    }
    pthread_mutex_lock(&disks_lock);
    disk->next = disks;
    disks = disk;
    pthread_mutex_unlock(&disks_lock);
    return 0;
}

int disk_access_unregister(disk_info *disk) {
    pthread_mutex_lock(&disks_lock);
    // Walking the links rather than the nodes lets the head be unlinked like any other entry. The
    // match is by address, not by name.
    for (disk_info **p = &disks; *p != nullptr; p = &(*p)->next) {
        if (*p == disk) {
            *p = disk->next;
            pthread_mutex_unlock(&disks_lock);
            return 0;
        }
    }
    pthread_mutex_unlock(&disks_lock);
    return -EINVAL;
}

int disk_access_init(const char *name) {
    disk_info *d = find(name);
    if (d == nullptr) {
        return -EINVAL;
    }
    // A driver without an init op needs no setup, so this reports success.
    return d->ops->init != nullptr ? d->ops->init(d) : 0;
}

int disk_access_status(const char *name) {
    disk_info *d = find(name);
    if (d == nullptr || d->ops->status == nullptr) {
        // An unknown name and a driver without a status op both read as having no medium, not as
        // an error code.
        return DISK_STATUS_NOMEDIA;
    }
    return d->ops->status(d);
}

int disk_access_read(const char *name, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(name);
    if (d == nullptr || d->ops->read == nullptr) {
        return -EINVAL;
    }
    return d->ops->read(d, data_buf, start_sector, num_sector);
}

int disk_access_write(const char *name, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    disk_info *d = find(name);
    if (d == nullptr || d->ops->write == nullptr) {
        return -EINVAL;
    }
    return d->ops->write(d, data_buf, start_sector, num_sector);
}

int disk_access_ioctl(const char *name, uint8_t cmd, void *buf) {
    disk_info *d = find(name);
    if (d == nullptr || d->ops->ioctl == nullptr) {
        return -EINVAL;
    }
    return d->ops->ioctl(d, cmd, buf);
}
