// The mass-storage class's logical units: each names the disk it serves and
// the SCSI identity the host reads. Defined at build time, found by the class
// when the device is enabled.
#pragma once

struct usbd_msc_lun {
    const char *disk;
    const char *vendor;
    const char *product;
    const char *revision;
};

#define USBD_DEFINE_MSC_LUN(id, disk_name, t_vendor, t_product, t_revision)                       \
    __attribute__((used, section("usbd_msc_lun"))) constinit const usbd_msc_lun usbd_msc_lun_##id = { \
        (disk_name), (t_vendor), (t_product), (t_revision)}
