// The USB device of this board, assembled once after boot.py: the language,
// manufacturer and product strings, one full-speed configuration, the serial
// channels usb_cdc chose (on the CDC ACM devices, over the UART core) and the
// mass-storage disk of the drive.
#include "ports/zephyr-vl/supervisor/usb.h"

#include <zephyr/storage/disk_access.h>

#include <zephyr/device.h>
#include <zephyr/logging/log.h>
#include <zephyr/sys/printk.h>
#include <zephyr/usb/class/usbd_msc.h>
#include <zephyr/usb/usbd.h>

#include "ports/zephyr-vl/common-hal/busio/UART.h"
#include "ports/zephyr-vl/supervisor/usb_disk.h"
#include "py/obj.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "supervisor/port_heap.h"

// Setup is one sequence in usb_init: strings, serial channel objects, the disk, the configuration,
// the classes, then usbd_init and the enable. A step that fails logs and returns, which leaves the
// later ones undone while usb_started still answers true. The device is enabled at the end of
// usb_init, or from usbd_msg_cb when the controller can detect VBUS. Once it runs, disk requests
// reach the usb_disk functions through the operations table of velmora_disk.
LOG_MODULE_REGISTER(vlusb, LOG_LEVEL_ERR);

// The board definition's identity.
constexpr uint16_t USB_VID = 0x2e8a;
constexpr uint16_t USB_PID = 0x000f;
constexpr size_t SERIAL_RX_BUFFER = 128;

USBD_DEVICE_DEFINE(main_usbd, USB_VID, USB_PID);
USBD_DESC_LANG_DEFINE(main_lang);
USBD_DESC_MANUFACTURER_DEFINE(main_mfr, "Raspberry Pi Foundation");
USBD_DESC_PRODUCT_DEFINE(main_product, "Raspberry Pi Pico 2");
USBD_DESC_CONFIG_DEFINE(fs_cfg_desc, "FS Configuration");
// Attributes of 0 claim neither self-power nor remote wake-up. The power figure counts units of 2
// mA, so 100 asks the host for 200 mA.
USBD_CONFIGURATION_DEFINE(main_fs_config, 0, 100, &fs_cfg_desc);
// The first string names the disk to serve and must equal the name in velmora_disk.
USBD_DEFINE_MSC_LUN(velmora, "VELMORA", "Zephyr", "FlashDisk", "0.00");

// The disk glue as the disk-access layer calls it.
static int disk_op_init(disk_info *) { return usb_disk_init(); }
static int disk_op_status(disk_info *) { return usb_disk_status(); }
static int disk_op_read(disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    return usb_disk_read(buf, sector, count);
}
static int disk_op_write(disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    return usb_disk_write(buf, sector, count);
}
static int disk_op_ioctl(disk_info *, uint8_t cmd, void *buf) { return usb_disk_ioctl(cmd, buf); }
constexpr disk_operations velmora_disk_ops = {disk_op_init, disk_op_status, disk_op_read, disk_op_write,
                                              disk_op_ioctl};
static disk_info velmora_disk = {nullptr, "VELMORA", &velmora_disk_ops};

int usb_disk_register() { return disk_access_register(&velmora_disk); }

static busio_uart_obj_t usb_cdc_console_obj;
static busio_uart_obj_t usb_cdc_data_obj;
// True only once the console object has been constructed with its buffer, so that
// usb_cdc_serial_get_console never hands out an unconstructed one.
static bool console_made;
static bool started;

// Follows the cable where VBUS can be detected: power arriving enables the device, power going
// away disables it. On other controllers it does nothing, as usb_init has already enabled the
// device.
static void usbd_msg_cb(usbd_context *ctx, const usbd_msg *msg) {
    if (!usbd_can_detect_vbus(ctx)) {
        return;
    }
    if (msg->type == USBD_MSG_VBUS_READY && usbd_enable(ctx) != 0) {
        LOG_ERR("Failed to enable device support");
    }
    if (msg->type == USBD_MSG_VBUS_REMOVED && usbd_disable(ctx) != 0) {
        LOG_ERR("Failed to disable device support");
    }
}

// A channel object on the CDC ACM device, or None when it is off or has no
// buffer.
static ol_obj_t make_channel(bool enabled, busio_uart_obj_t *self, const char *device_name) {
    if (!enabled) {
        return ol_const_none;
    }
    // The buffer comes from the port heap because the channel outlives an interpreter run. It
    // stays with the object and is not freed here.
    auto *buffer = static_cast<uint8_t *>(port_malloc(SERIAL_RX_BUFFER, true));
    if (buffer == nullptr) {
        return ol_const_none;
    }
    self->base.type = &usb_cdc_serial_type;
    common_hal_busio_uart_construct_from_device(self, device_get_binding(device_name), SERIAL_RX_BUFFER, buffer);
    return ol_obj_from_ptr(self);
}

void usb_set_defaults() { usb_cdc_set_defaults(); }

void usb_init() {
    // Set before any step can fail: from here on the port_serial functions use the USB console and
    // no longer the host channel, even if the setup below stops early.
    started = true;
    printk("Initializing USB\n");
    printk("Adding language descriptor\n");
    int err = usbd_add_descriptor(&main_usbd, &main_lang);
    if (err != 0) {
        LOG_ERR("Failed to initialize language descriptor (%d)", err);
        return;
    }
    err = usbd_add_descriptor(&main_usbd, &main_mfr);
    if (err != 0) {
        LOG_ERR("Failed to initialize manufacturer descriptor (%d)", err);
        return;
    }
    err = usbd_add_descriptor(&main_usbd, &main_product);
    if (err != 0) {
        LOG_ERR("Failed to initialize product descriptor (%d)", err);
        return;
    }
    ol_obj_t console = make_channel(usb_cdc_console_enabled(), &usb_cdc_console_obj, "cdc_acm_0");
    console_made = console != ol_const_none;
    // None is passed on as well, so usb_cdc learns that the channel is absent.
    usb_cdc_set_console(console);
    usb_cdc_set_data(make_channel(usb_cdc_data_enabled(), &usb_cdc_data_obj, "cdc_acm_1"));

    err = usb_disk_register();
    if (err != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }
    printk("Adding Full-Speed configuration\n");
    err = usbd_add_configuration(&main_usbd, USBD_SPEED_FS, &main_fs_config);
    if (err != 0) {
        LOG_ERR("Failed to add Full-Speed configuration");
        return;
    }
    // An enabled channel takes its device name and a disabled one leaves a null that the loop
    // skips. With the console on and data off, the list is cdc_acm_0 and null, and one serial
    // class is registered.
    const char *channels[2] = {usb_cdc_console_enabled() ? "cdc_acm_0" : nullptr,
                               usb_cdc_data_enabled() ? "cdc_acm_1" : nullptr};
    for (const char *name : channels) {
        if (name == nullptr) {
            continue;
        }
        printk("Registering Full-Speed cdc_acm class\n");
        if (usbd_register_class(&main_usbd, name, USBD_SPEED_FS, 1) != 0) {
            printk("Failed to add register classes\n");
            return;
        }
    }
    err = usbd_register_class(&main_usbd, "msc_0", USBD_SPEED_FS, 1);
    if (err != 0) {
        printk("Failed to add register MSC class %d\n", err);
        return;
    }
    // The class triple for a composite device with interface association descriptors: it lets the
    // host group the interfaces of each serial channel beside the mass-storage one.
    usbd_device_set_code_triple(&main_usbd, USBD_SPEED_FS, 0xEF, 0x02, 0x01);
    printk("Setting self powered\n");
    // False matches the configuration's attributes of 0: the device draws its power from the bus.
    usbd_self_powered(&main_usbd, false);
    printk("Registering callback\n");
    // Registered before usbd_init, so that the callback is in place for the first VBUS message.
    if (usbd_msg_register_cb(&main_usbd, usbd_msg_cb) != 0) {
        LOG_ERR("Failed to register message callback");
        return;
    }
    printk("usbd_init\n");
    if (usbd_init(&main_usbd) != 0) {
        LOG_ERR("Failed to initialize device support");
        return;
    }
    printk("USB initialized\n");
    // With VBUS detection the enable is left to usbd_msg_cb, which waits for the power to be
    // there. Without it no such message would come, so the device is enabled right away.
    if (usbd_can_detect_vbus(&main_usbd)) {
        return;
    }
    if (usbd_enable(&main_usbd) == 0) {
        printk("usbd enabled\n");
    } else {
        LOG_ERR("Failed to enable device support");
    }
}

void usb_setup_with_vm() {}
bool usb_connected() { return false; }
void usb_disconnect() {}
bool usb_started() { return started; }

// Null before usb_init, when the console is disabled, and when its buffer could not be allocated.
busio_uart_obj_t *usb_cdc_serial_get_console() { return console_made ? &usb_cdc_console_obj : nullptr; }
