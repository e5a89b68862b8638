// The USB device core: descriptors, the configuration and the classes are
// collected into the device context; enabling the device is its enumeration
// by the host, which brings up the host end of every registered class (a
// terminal per CDC ACM channel, the NBD server of the mass-storage disk).
#include <zephyr/usb/usbd.h>
#include <zephyr/usb/class/usbd_msc.h>

#include <cerrno>
#include <cstring>

#include <zephyr/sys/printk.h>

#include "sim/usb_host_sim.h"

// Bounds of the linker section that collects the disk definitions. Being weak, they resolve to
// null when no such section is linked, which the loop in usbd_enable tests for.
extern const usbd_msc_lun __start_usbd_msc_lun[] __attribute__((weak));
extern const usbd_msc_lun __stop_usbd_msc_lun[] __attribute__((weak));

namespace {

// The board's device tree: the CDC ACM instances, their UART devices and
// interface strings.
struct cdc_acm_node_t {
    const char *class_name;
    // Index into the UART simulation's device table, where 0 is the hardware UART; the two CDC ACM
    // devices are therefore 1 and 2, and both tables must agree.
    unsigned uart_index;
    const char *label;
};
constexpr cdc_acm_node_t cdc_acm_nodes[] = {
    {"cdc_acm_0", 1, "Velmora Console"},
    {"cdc_acm_1", 2, "Velmora Data"},
};
// The names usbd_register_class accepts. A name added here also needs a branch in usbd_enable, or
// it would register and bring up nothing.
constexpr const char *known_classes[] = {"cdc_acm_0", "cdc_acm_1", "msc_0"};

bool known_class(const char *name) {
    for (const char *k : known_classes) {
        if (std::strcmp(k, name) == 0) {
            return true;
        }
    }
    return false;
}

// The first string added with this type wins. Returns null when there is none, which usbd_enable
// prints as an empty string.
const char *string_of(usbd_context *ctx, usbd_str_desc_utype type) {
    for (unsigned i = 0; i < ctx->n_strings; i++) {
        if (ctx->strings[i]->utype == type) {
            return ctx->strings[i]->text;
        }
    }
    return nullptr;
}

}  // namespace

// Strings can be added only until usbd_init. The context keeps the pointer, so the node must
// outlive it, and the mark lives in the node itself, so a node can be added once, to one context.
int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *node) {
    if (ctx == nullptr || node == nullptr || ctx->initialized) {
        return -EINVAL;
    }
    if (node->added) {
        return -EALREADY;
    }
    if (ctx->n_strings == USBD_MAX_STRINGS) {
        return -ENOMEM;
    }
    node->added = true;
    ctx->strings[ctx->n_strings++] = node;
    return 0;
}

// The device is full speed with a single configuration: another speed is invalid and a second
// configuration is refused. The node is kept by pointer.
int usbd_add_configuration(usbd_context *ctx, usbd_speed speed, usbd_config_node *config) {
    if (ctx == nullptr || config == nullptr || speed != USBD_SPEED_FS || ctx->initialized) {
        return -EINVAL;
    }
    if (ctx->fs_config != nullptr) {
        return -EALREADY;
    }
    config->added = true;
    ctx->fs_config = config;
    return 0;
}

int usbd_register_class(usbd_context *ctx, const char *name, usbd_speed speed, uint8_t cfg) {
    // The configuration must have been added before any class, and its number can only be 1.
    if (ctx == nullptr || name == nullptr || speed != USBD_SPEED_FS || cfg != 1 || ctx->fs_config == nullptr ||
        ctx->initialized) {
        return -EINVAL;
    }
    if (!known_class(name)) {
        return -ENODEV;
    }
    // Compared by text, so the same name from a different buffer still counts as a duplicate.
    for (unsigned i = 0; i < ctx->n_classes; i++) {
        if (std::strcmp(ctx->classes[i], name) == 0) {
            return -EALREADY;
        }
    }
    if (ctx->n_classes == USBD_MAX_CLASSES) {
        return -ENOMEM;
    }
    // Only the pointer is stored, so the name must stay valid until usbd_enable has used it. The
    // order of registration is the order in which the host ends start.
    ctx->classes[ctx->n_classes++] = name;
    return 0;
}

int usbd_device_set_code_triple(usbd_context *ctx, usbd_speed speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    if (ctx == nullptr || speed != USBD_SPEED_FS || ctx->initialized) {
        return -EINVAL;
    }
    // Written straight into the context's device descriptor, whose values usbd_enable reports.
    ctx->fs_desc.device_class = base_class;
    ctx->fs_desc.device_subclass = subclass;
    ctx->fs_desc.device_protocol = protocol;
    return 0;
}

// Unlike the other setters this one is accepted after usbd_init as well; the flag is read when the
// device is enabled.
int usbd_self_powered(usbd_context *ctx, bool self_powered) {
    if (ctx == nullptr) {
        return -EINVAL;
    }
    ctx->self_powered = self_powered;
    return 0;
}

int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb) {
    if (ctx == nullptr || ctx->initialized) {
        return -EINVAL;
    }
    ctx->msg_cb = cb;
    return 0;
}

int usbd_init(usbd_context *ctx) {
    // A context without a configuration cannot be initialized, which is why usbd_enable may use
    // fs_config without a null check.
    if (ctx == nullptr || ctx->fs_config == nullptr) {
        return -EINVAL;
    }
    if (ctx->initialized) {
        return -EALREADY;
    }
    // From here on descriptors, configuration, classes, code triple and message callback are
    // frozen: their setters return -EINVAL.
    ctx->initialized = true;
    return 0;
}

// This board's controller does not report VBUS: the device is enabled at
// once.
bool usbd_can_detect_vbus(usbd_context *) { return false; }

// Comes after usbd_init, otherwise -EPERM. It logs what a host would read from the descriptors,
// then starts the host end of each registered class.
int usbd_enable(usbd_context *ctx) {
    if (ctx == nullptr || !ctx->initialized) {
        return -EPERM;
    }
    if (ctx->enabled) {
        return -EALREADY;
    }
    ctx->enabled = true;
    const char *manufacturer = string_of(ctx, USBD_DUT_STRING_MANUFACTURER);
    const char *product = string_of(ctx, USBD_DUT_STRING_PRODUCT);
    // The configuration's string is optional, so both the node and its text may be missing.
    const char *config = ctx->fs_config->desc != nullptr ? ctx->fs_config->desc->text : nullptr;
    printk("usbd: enumerated %04x:%04x class %02x/%02x/%02x bcdDevice %04x \"%s\" \"%s\"\n", ctx->fs_desc.vendor_id,
           ctx->fs_desc.product_id, ctx->fs_desc.device_class, ctx->fs_desc.device_subclass,
           ctx->fs_desc.device_protocol, ctx->fs_desc.bcd_device, manufacturer ? manufacturer : "",
           product ? product : "");
    // USB requires bit 7 of the attributes to be set, so it is added whatever the configuration
    // says, and the self-powered bit comes from the context. Maximum power is held in units of 2
    // mA: a stored 50 is printed as 100 mA.
    printk("usbd: configuration 1 \"%s\" attributes %02x max power %u mA\n", config ? config : "",
           ctx->fs_config->attributes | 0x80 | (ctx->self_powered ? USB_SCD_SELF_POWERED : 0),
           ctx->fs_config->max_power * 2u);
    for (unsigned i = 0; i < ctx->n_classes; i++) {
        const char *name = ctx->classes[i];
        for (const cdc_acm_node_t &node : cdc_acm_nodes) {
            // Matching by name ties the registered class to its UART index and label; msc_0
            // matches no node and is handled below.
            if (std::strcmp(node.class_name, name) == 0) {
                printk("usbd: %s interface \"%s\"\n", name, node.label);
                sim_cdc_host_start(node.uart_index, node.label);
            }
        }
        if (std::strcmp(name, "msc_0") == 0) {
            // The null test covers an image with no disk section; otherwise the entries lie one
            // after another between the two bounds.
            for (const usbd_msc_lun *lun = __start_usbd_msc_lun; lun != nullptr && lun < __stop_usbd_msc_lun; lun++) {
                printk("usbd: msc_0 lun disk \"%s\" vendor \"%s\" product \"%s\" revision \"%s\"\n", lun->disk,
                       lun->vendor, lun->product, lun->revision);
                // Without a drive option the disk is only logged and no host server starts for it.
                const char *spec = sim_usb_host_options().drive;
                if (spec != nullptr) {
                    sim_msc_host_start(lun->disk, spec);
                }
            }
        }
    }
    return 0;
}

// Clears only the enabled flag. The context stays initialized, so a later usbd_enable is accepted
// and repeats the whole enumeration; the host ends already started are not stopped here. A null or
// idle context gives -EALREADY.
int usbd_disable(usbd_context *ctx) {
    if (ctx == nullptr || !ctx->enabled) {
        return -EALREADY;
    }
    ctx->enabled = false;
    return 0;
}

const char *usbd_msg_type_string(usbd_msg_type type) {
    switch (type) {
        case USBD_MSG_VBUS_READY: return "VBUS ready";
        case USBD_MSG_VBUS_REMOVED: return "VBUS removed";
        case USBD_MSG_RESUME: return "Device resumed";
        case USBD_MSG_SUSPEND: return "Device suspended";
        case USBD_MSG_RESET: return "Bus reset";
        case USBD_MSG_CDC_ACM_CONTROL_LINE_STATE: return "CDC ACM line state";
    }
    // Reached only by a value outside the listed cases, so the caller gets printable text and
    // never null.
    return "?";
}
