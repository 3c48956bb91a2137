/*
 * Recognises the Center's own links and finds the catalogue product they name. product calls
 * parse, which hands whatever follows the fixed prefix to isProductId, so a link refused at either
 * step ends as a null product. forLog stands apart: it takes the raw text, whether or not parse
 * would accept it.
 */
#include "model/CenterLink.h"

#include <fmt/format.h>

namespace ql::CenterLink {

namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool isProductId(std::string_view id) {
    if (id.size() < 2 || id.size() > 40) return false;
    if (!isLowerAlnum(id.front()) || !isLowerAlnum(id.back())) return false;
    for (char c : id)
        if (!isLowerAlnum(c) && c != '-') return false;
    return true;
}

std::optional<std::string> parse(std::string_view url) {
    if (url.size() > maxLength) return std::nullopt;
    // Neither character can stand in an accepted link, so escaped text such as "%2d" is refused
    // rather than decoded.
    if (url.find('%') != std::string_view::npos || url.find('\\') != std::string_view::npos) return std::nullopt;
    // Exactly the scheme, "://get/" and one id: no user, port, query,
    // fragment, further path piece or different case can stand in between.
    const std::string prefix = std::string(scheme) + "://get/";
    if (!url.starts_with(prefix)) return std::nullopt;
    const std::string_view id = url.substr(prefix.size());
    if (!isProductId(id)) return std::nullopt;
    return std::string(id);
}

const Product* product(std::string_view url, const Catalogue& catalogue) {
    const auto id = parse(url);
    if (!id) return nullptr;
    // Products without a link identifier are passed over. The pointer leads into
    // catalogue.products, so it must not outlive that list.
    for (const auto& p : catalogue.products)
        if (p.licenceProduct && *p.licenceProduct == *id) return &p;
    return nullptr;
}

std::string forLog(std::string_view url) {
    std::string out;
    size_t characters = 0;
    // The limit counts characters of the link, not bytes written: 120 control characters become
    // 480 bytes of escapes.
    for (size_t i = 0; i < url.size() && characters < maxLength; ++characters) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\x{:02x}", c);
            ++i;
            continue;
        }
        // Whole UTF-8 sequences only, so the cut never splits a character.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > url.size()) len = url.size() - i;
        bool whole = true;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(url[i + k]) & 0xC0) != 0x80) whole = false;
        // A length of 1 at 0x80 or above means a stray continuation byte, an impossible lead or a
        // lead standing last, so it is escaped.
        if (len == 1 && c >= 0x80) whole = false;
        if (!whole) {
            out += fmt::format("\\x{:02x}", c);
            ++i;
            continue;
        }
        out.append(url.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace ql::CenterLink
