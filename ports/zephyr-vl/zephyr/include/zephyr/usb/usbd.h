// The USB device stack: a device context with its descriptors, one
// full-speed configuration, the classes registered into it by name
// ("cdc_acm_0", "cdc_acm_1", "msc_0"), the device messages, and enabling the
// device on the bus. Every call returns 0 or a negative errno value.
#pragma once

#include <cstdint>

enum usbd_speed { USBD_SPEED_FS = 1, USBD_SPEED_HS = 2 };

enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

// A string descriptor: the language id for the language descriptor, the text
// for the others.
struct usbd_desc_node {
    usbd_str_desc_utype utype;
    uint16_t lang;
    const char *text;
    bool added;
};

struct usbd_config_node {
    uint8_t attributes;
    uint8_t max_power;  // in units of 2 mA
    usbd_desc_node *desc;
    bool added;
};

struct usbd_device_descriptor {
    uint16_t bcd_usb;
    uint8_t device_class;
    uint8_t device_subclass;
    uint8_t device_protocol;
    uint8_t max_packet_size0;
    uint16_t vendor_id;
    uint16_t product_id;
    uint16_t bcd_device;
};

struct usbd_context;

enum usbd_msg_type {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_CDC_ACM_CONTROL_LINE_STATE,
};

struct usbd_msg {
    usbd_msg_type type;
    int status;
};

using usbd_msg_cb_t = void (*)(usbd_context *ctx, const usbd_msg *msg);

constexpr unsigned USBD_MAX_STRINGS = 8;
constexpr unsigned USBD_MAX_CLASSES = 4;

struct usbd_context {
    const char *name;
    usbd_device_descriptor fs_desc;
    usbd_desc_node *strings[USBD_MAX_STRINGS];
    unsigned n_strings;
    usbd_config_node *fs_config;
    const char *classes[USBD_MAX_CLASSES];
    unsigned n_classes;
    bool self_powered;
    usbd_msg_cb_t msg_cb;
    bool initialized;
    bool enabled;
};

// Defines the device context `name` (full speed; bcdDevice 0x0404).
#define USBD_DEVICE_DEFINE(name, vid, pid)                                                        \
    constinit usbd_context name = {#name, {0x0200, 0, 0, 0, 64, (vid), (pid), 0x0404}, {}, 0, \
                                   nullptr, {}, 0, false, nullptr, false, false}
#define USBD_DESC_LANG_DEFINE(name) constinit usbd_desc_node name = {USBD_DUT_STRING_LANG, 0x0409, nullptr, false}
#define USBD_DESC_MANUFACTURER_DEFINE(name, text) \
    constinit usbd_desc_node name = {USBD_DUT_STRING_MANUFACTURER, 0, (text), false}
#define USBD_DESC_PRODUCT_DEFINE(name, text) \
    constinit usbd_desc_node name = {USBD_DUT_STRING_PRODUCT, 0, (text), false}
#define USBD_DESC_CONFIG_DEFINE(name, text) \
    constinit usbd_desc_node name = {USBD_DUT_STRING_CONFIG, 0, (text), false}
#define USBD_CONFIGURATION_DEFINE(name, attrib, power, desc) \
    constinit usbd_config_node name = {(attrib), (power), (desc), false}

constexpr uint8_t USB_SCD_SELF_POWERED = 0x40;
constexpr uint8_t USB_SCD_REMOTE_WAKEUP = 0x20;

int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *node);
int usbd_add_configuration(usbd_context *ctx, usbd_speed speed, usbd_config_node *config);
int usbd_register_class(usbd_context *ctx, const char *name, usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(usbd_context *ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol);
int usbd_self_powered(usbd_context *ctx, bool self_powered);
int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb);
int usbd_init(usbd_context *ctx);
bool usbd_can_detect_vbus(usbd_context *ctx);
int usbd_enable(usbd_context *ctx);
int usbd_disable(usbd_context *ctx);
// The name of a message, for logging.
const char *usbd_msg_type_string(usbd_msg_type type);
