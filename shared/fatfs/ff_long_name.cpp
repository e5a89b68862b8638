// Long names: UTF-8 <-> UTF-16 conversion, case folding for name matching,
// packing and unpacking the 13 characters of a long-name entry, the short-name
// checksum, numbered short names (NAME~1) and short names as text.
// Short-name bytes above 0x7F are read as Latin-1; new short names are ASCII.
#include "ff_internal.h"

// Byte offsets of the 13 UTF-16 characters inside a long-name entry.
static constexpr BYTE lfn_offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

BYTE ff_sfn_sum(const BYTE *sfn) {
    BYTE sum = 0;
    for (UINT i = 0; i < 11; i++) sum = (BYTE)(((sum & 1) << 7) + (sum >> 1) + sfn[i]);
    return sum;
}

WCHAR ff_wtoupper(WCHAR c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? (WCHAR)(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return (WCHAR)(c - 0x20);
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (WCHAR)(c & ~1u);
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1)) return (WCHAR)(c - 1);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return (WCHAR)(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return (WCHAR)(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return (WCHAR)(c - 0x50);
    return c;
}

bool ff_lfn_compare(const WCHAR *name, const BYTE *ent, UINT ord) {
    if (ord < 1 || ord > 20) return false;
    UINT len = 0;
    while (name[len]) len++;
    UINT i = (ord - 1) * 13;
    for (UINT k = 0; k < 13; k++, i++) {
        WCHAR wc = ld_word(ent + lfn_offsets[k]);
        if (i < len) {
            if (wc == 0 || ff_wtoupper(wc) != ff_wtoupper(name[i])) return false;
        } else if (wc != 0 && wc != 0xFFFF) {
            return false;
        }
    }
    // The last entry must cover the whole name.
    return !(ent[LDIR_ORD] & LLEF) || len <= ord * 13;
}

bool ff_lfn_pick(WCHAR *name, const BYTE *ent, UINT ord) {
    if (ord < 1 || ord > 20) return false;
    UINT i = (ord - 1) * 13;
    for (UINT k = 0; k < 13; k++) {
        WCHAR wc = ld_word(ent + lfn_offsets[k]);
        if (wc == 0 || wc == 0xFFFF) {
            if (!(ent[LDIR_ORD] & LLEF)) return false; // only the last entry may be short
            break;
        }
        if (i >= FF_MAX_LFN) return false;
        name[i++] = wc;
    }
    if (ent[LDIR_ORD] & LLEF) {
        if (i == (ord - 1) * 13) return false; // an empty last entry
        name[i] = 0;
    }
    return true;
}

void ff_lfn_put(const WCHAR *name, BYTE *ent, UINT ord, BYTE sum, bool last) {
    ent[LDIR_ORD] = (BYTE)(ord | (last ? LLEF : 0));
    ent[LDIR_ATTR] = AM_LFN;
    ent[LDIR_TYPE] = 0;
    ent[LDIR_CHKSUM] = sum;
    st_word(ent + LDIR_FSTCLUSLO, 0);
    UINT i = (ord - 1) * 13;
    WCHAR wc = 1; // becomes 0 once the terminator was stored, then 0xFFFF pads
    for (UINT k = 0; k < 13; k++) {
        if (wc != 0xFFFF) wc = name[i++];
        st_word(ent + lfn_offsets[k], wc);
        if (wc == 0) wc = 0xFFFF;
    }
}

int ff_utf8_decode(const char **p) {
    const BYTE *s = (const BYTE *)*p;
    DWORD c = s[0];
    UINT n;
    DWORD min;
    if (c < 0x80) {
        *p += 1;
        return (int)c;
    } else if ((c & 0xE0) == 0xC0) {
        n = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3, c &= 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (UINT i = 1; i <= n; i++) {
        if ((s[i] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (s[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *p += n + 1;
    return (int)c;
}

UINT ff_utf8_encode(DWORD cp, char *out) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

UINT ff_lfn_to_utf8(const WCHAR *lfn, char *out, UINT size) {
    UINT n = 0;
    for (UINT i = 0; lfn[i]; i++) {
        DWORD cp = lfn[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && lfn[i + 1] >= 0xDC00 && lfn[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lfn[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        char tmp[4];
        UINT k = ff_utf8_encode(cp, tmp);
        if (n + k + 1 > size) return 0;
        memcpy(out + n, tmp, k);
        n += k;
    }
    if (n + 1 > size) return 0;
    out[n] = 0;
    return n;
}

void ff_gen_numname(BYTE *dst, const BYTE *src, const WCHAR *lfn, UINT seq) {
    memcpy(dst, src, 11);
    UINT j = 0;
    while (j < 8 && dst[j] != ' ') j++;
    if (seq > 5) {
        // Past the first few, the body becomes two characters and a hash of the
        // long name, so that many similar names do not probe a long run of
        // taken numbers one after another.
        DWORD h = 0;
        for (UINT i = 0; lfn[i]; i++) h = h * 31 + lfn[i];
        h = (h ^ (h >> 16)) & 0xFFFF;
        if (j > 2) j = 2;
        for (UINT k = 0; k < 4; k++) {
            BYTE d = (BYTE)((h >> (12 - 4 * k)) & 0xF);
            dst[j++] = (BYTE)(d < 10 ? '0' + d : 'A' + d - 10);
        }
        seq -= 5;
    }
    char tail[8];
    UINT t = 8;
    do {
        tail[--t] = (char)('0' + seq % 10);
        seq /= 10;
    } while (seq && t > 1);
    tail[--t] = '~';
    UINT tlen = 8 - t;
    if (j > 8 - tlen) j = 8 - tlen;
    for (UINT k = 0; k < tlen; k++) dst[j++] = (BYTE)tail[t + k];
    while (j < 8) dst[j++] = ' ';
}

UINT ff_sfn_to_text(const BYTE *ent, char *out, UINT size, bool apply_case) {
    UINT n = 0;
    for (UINT i = 0; i < 11; i++) {
        BYTE c = ent[i];
        if (c == ' ') continue;
        if (i == 0 && c == RDDEM) c = DDEM;
        if (i == 8) {
            if (n + 2 > size) return 0;
            out[n++] = '.';
        }
        if (apply_case && c >= 'A' && c <= 'Z' && (ent[DIR_NTRES] & (i < 8 ? NS_BODY : NS_EXT))) c += 0x20;
        char tmp[4];
        UINT k = ff_utf8_encode(c, tmp);
        if (k > 1 && size <= 13) k = 1, tmp[0] = '?'; // the 8.3 buffer holds plain bytes only
        if (n + k + 1 > size) return 0;
        memcpy(out + n, tmp, k);
        n += k;
    }
    out[n] = 0;
    return n;
}
