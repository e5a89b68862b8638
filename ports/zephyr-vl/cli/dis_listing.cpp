// The disassembly listing of one raw-code tree: each body's prelude, line
// table, cells and instructions, then its children. Shared by `velmora dis`
// and the tests that read listings.
#include <cstdio>

#include "ports/zephyr-vl/cli/dis_listing.h"
#include "py/bc.h"
#include "py/print.h"

// Prints one body of compiled code and then recurses into its children, all sharing one constants
// table. The prelude is decoded first, because it supplies the pointers to the cells, the line
// table and the first instruction that the later steps walk. Each instruction is then sized,
// matched to its source line and printed with its operand, which comes either from the opcode
// itself or from the bytes after it. Names are looked up through qstr_text, which gives "?" for an
// index outside the table.
static const char *qstr_text(const ol_module_constants_t *c, ol_uint_t idx) {
    return idx < c->n_qstr ? qstr_str(c->qstr_table[idx]) : "?";
}

void velmora_dis_raw_code(const ol_print_t *print, const ol_raw_code_t *rc, const ol_module_constants_t *c) {
    ol_bc_prelude_t p;
    ol_bc_decode_prelude(rc->fun_data, &p);
    ol_printf(print, "raw code %s: %u bytes, %u children\n",
              qstr_text(c, ol_bc_prelude_name_index(&p)), static_cast<unsigned>(rc->fun_data_len),
              static_cast<unsigned>(rc->n_children));
    ol_printf(print, "  n_state %u n_exc_stack %u flags 0x%02x n_pos_args %u n_kwonly_args %u n_def_pos_args %u\n",
              static_cast<unsigned>(p.sig.n_state), static_cast<unsigned>(p.sig.n_exc_stack), p.sig.scope_flags,
              static_cast<unsigned>(p.sig.n_pos_args), static_cast<unsigned>(p.sig.n_kwonly_args),
              static_cast<unsigned>(p.sig.n_def_pos_args));
    ol_printf(print, "  args:");
    for (size_t i = 0; i < p.sig.n_pos_args + p.sig.n_kwonly_args; i++) {
        ol_printf(print, " %s", qstr_text(c, ol_bc_prelude_arg_name_index(&p, i)));
    }
    ol_printf(print, "\n  cells:");
    for (size_t i = 0; i < p.n_cell; i++) {
        ol_printf(print, " %u", p.cells[i]);
    }
    ol_printf(print, "\n  lines:");
    for (const byte *l = p.line_info; l < p.line_info_top; l++) {
        ol_printf(print, " %02x", *l);
    }
    ol_printf(print, "\n");

    const byte *end = rc->fun_data + rc->fun_data_len;
    for (const byte *ip = p.bytecode; ip < end;) {
        // Offsets count from the first instruction, not from the start of fun_data; the line
        // lookup and the printed jump targets use the same base.
        size_t offset = static_cast<size_t>(ip - p.bytecode);
        size_t len = ol_bc_opcode_size(ip);
        const ol_bc_opcode_info_t *info = ol_bc_opcode_info(*ip);
        ol_printf(print, "  %04u line %3u ", static_cast<unsigned>(offset),
                  static_cast<unsigned>(ol_bc_get_line(p.line_info, p.line_info_top, offset)));
        // A length of 0 would never advance ip, and one past end would read outside the body. The
        // return also skips this body's children.
        if (len == 0 || ip + len > end) {
            ol_printf(print, "%02x (not an instruction)\n", *ip);
            return;
        }
        // Always fills four byte columns so that the names line up: a 2-byte instruction gets two
        // blank columns, and bytes after the fourth are not shown.
        for (size_t i = 0; i < 4; i++) {
            ol_printf(print, i < len ? "%02x " : "   ", i < len ? ip[i] : 0);
        }
        byte op = *ip;
        const byte *arg = ip + 1;
        ol_printf(print, "%s", info->name);
        // These opcodes carry a small signed number in themselves: 0x70 prints -16, 0x80 prints 0
        // and 0xaf prints 47.
        if (op >= 0x70 && op <= 0xaf) {
            ol_printf(print, " %d", static_cast<int>(op) - 0x80);
        } else if (op >= 0xb0 && op <= 0xcf) {
            ol_printf(print, " %u", static_cast<unsigned>(op & 0xf));
        } else if (op >= 0xd0 && op <= 0xd3) {
            ol_printf(print, " %u", static_cast<unsigned>(op - 0xd0));
        } else if (op >= 0xd7 && op <= 0xf9) {
            ol_printf(print, " %u", static_cast<unsigned>(op - 0xd7));
        } else {
            switch (info->format) {
                case OL_BC_FORMAT_NONE:
                    break;
                case OL_BC_FORMAT_QSTR:
                    ol_printf(print, " %s", qstr_text(c, ol_decode_uint_value(arg)));
                    break;
                case OL_BC_FORMAT_SINT:
                    ol_printf(print, " %d", static_cast<int>(ol_decode_sint(&arg)));
                    break;
                case OL_BC_FORMAT_CONST:
                case OL_BC_FORMAT_UINT:
                case OL_BC_FORMAT_CHILD:
                    ol_printf(print, " %u", static_cast<unsigned>(ol_decode_uint_value(arg)));
                    break;
                case OL_BC_FORMAT_CHILD_BYTE:
                    ol_printf(print, " %u %u", static_cast<unsigned>(ol_decode_uint_value(arg)), ip[len - 1]);
                    break;
                case OL_BC_FORMAT_SLABEL:
                case OL_BC_FORMAT_SLABEL_BYTE: {
                    ol_int_t d = ol_decode_slabel(&arg);
                    // Decoding moves arg past the label, and the distance counts from there. At
                    // offset 10 with a 2-byte label, arg - ip is 3, so a distance of -5 prints 8.
                    // An unwind byte follows the label and is not part of that base.
                    ol_printf(print, " -> %d", static_cast<int>(offset + (arg - ip)) + static_cast<int>(d));
                    if (info->format == OL_BC_FORMAT_SLABEL_BYTE) {
                        ol_printf(print, " unwind 0x%02x", *arg);
                    }
                    break;
                }
                case OL_BC_FORMAT_ULABEL: {
                    ol_uint_t d = ol_decode_ulabel(&arg);
                    ol_printf(print, " -> %u", static_cast<unsigned>(offset + (arg - ip) + d));
                    break;
                }
            }
        }
        ol_printf(print, "\n");
        ip += len;
    }
    for (size_t i = 0; i < rc->n_children; i++) {
        // Empty slots and children that are not bytecode are passed over, though the header's
        // child count includes them.
        if (rc->children[i] != nullptr && rc->children[i]->kind == OL_CODE_BYTECODE) {
            velmora_dis_raw_code(print, rc->children[i], c);
        }
    }
}
