/*
 * Draws 16 bytes from the random device, sets the fixed version and variant bits, then prints them
 * as dashed hex.
 */
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace ql::Uuid {

std::string make() {
    static thread_local std::random_device device;
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); i += 4) {
        const uint32_t r = device();
        for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // Only the top four bits change, so 0xD2 becomes 0x42; byte 8 likewise turns 0x3F into 0xBF.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}

}  // namespace ql::Uuid
