/*
 * Checks and repairs UTF-8 and renders outside bytes as one printable line. sequenceLength alone
 * judges what is well formed: isStrictUtf8 stops at its first 0, while toValidUtf8 puts U+FFFD
 * there and goes on. oneLine repairs its input first, so its byte scan meets only complete
 * sequences.
 */
#include "core/Utf8.h"

#include <cstdint>

namespace ql {

namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is not one.
size_t sequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = b(i);
    if (lead < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 0;  // continuation byte or 0xF8..0xFF as a lead
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms are refused: C0 AF would decode to 0x2F, which has a one-byte form. The next
    // two lines do the same for longer sequences and also bar surrogates (ED A0 80 is 0xD800) and
    // values past the last code point (F4 90 80 80 is 0x110000).
    if (len == 2 && cp < 0x80) return 0;
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return len;
}

}  // namespace

bool isStrictUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // NUL is well-formed UTF-8, so sequenceLength would accept it; it is barred separately.
        if (bytes[i] == '\0') return false;
        const size_t len = sequenceLength(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string toValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = sequenceLength(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right after a broken lead survives. A
            // text ending in the cut sequence E2 82 gets two replacement characters.
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string oneLine(std::string_view bytes) {
    const std::string text = toValidUtf8(bytes);
    std::string out;
    out.reserve(text.size());
    static const char* hex = "0123456789abcdef";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: CSI and its kin, which terminals act on.
            const auto low = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += hex[low >> 4];
            out += hex[low & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace ql
