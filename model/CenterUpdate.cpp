/*
 * Reads the first item of an update feed and decides whether the build it names may be fetched.
 * parse only gathers the fields and checks that the address can be parsed; the stricter rules on
 * version, host and scheme are in usableWith. Since fileName pastes the version in unchecked,
 * usableWith has to accept the update before that name is used.
 */
#include "model/CenterUpdate.h"

#include <charconv>

#include "core/Url.h"
#include "model/FeedScanner.h"

namespace ql {
namespace {

std::string trimSpacesAndTabs(std::string s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    std::string out;
    size_t at = 0;
    while (true) {
        const size_t next = s.find(from, at);
        // The search goes on behind each match, so "&amp;amp;" becomes "&amp;" and is not
        // unescaped twice. An empty from would match forever without moving on.
        if (next == std::string::npos) break;
        out.append(s, at, next - at);
        out.append(to);
        at = next + from.size();
    }
    out.append(s, at, std::string::npos);
    return out;
}

// A whole decimal integer with an optional sign ("+" or "-"); 0 otherwise.
int64_t decimal(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view digits(*text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // from_chars reads a minus sign but no plus, so one plus was removed above. This line stops a
    // second sign: "+5" gives 5, while "++5" and "+-5" give 0.
    if (digits.empty() || digits.front() == '+' || (text->front() == '+' && digits.front() == '-')) return 0;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Trailing text and overflow count as failures too: "12x" gives 0, not 12.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

bool lowerEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<CenterUpdate> CenterUpdate::parse(std::string_view feed) {
    using namespace FeedScanner;
    const auto item = span(feed, "<item>", "</item>");
    if (!item) return std::nullopt;

    // The display version is preferred, first as an element, then as an attribute; the build
    // version is only the last resort.
    auto version = tag(*item, "sparkle:shortVersionString");
    if (!version) version = attr(*item, "sparkle:shortVersionString");
    if (!version) version = tag(*item, "sparkle:version");
    if (!version) return std::nullopt;

    const auto address = attr(*item, "url");
    if (!address) return std::nullopt;
    std::string url = replaceAll(*address, "&amp;", "&");
    if (!Url::parse(url)) return std::nullopt;

    std::vector<std::string> notes;
    if (const auto description = span(*item, "<description>", "</description>"))
        for (std::string_view li : spans(*description, "<li>", "</li>")) notes.push_back(stripTags(li));

    CenterUpdate update;
    // Trimming comes after the presence checks, so a version of only spaces gives an update with
    // an empty version, which usableWith refuses.
    update.version = trimSpacesAndTabs(std::move(*version));
    update.url = std::move(url);
    update.bytes = decimal(attr(*item, "length"));
    update.notes = std::move(notes);
    return update;
}

bool CenterUpdate::usableWith(std::string_view server) const {
    if (version.empty() || version.size() > kVersionLimit) return false;
    // Pieces of letters and digits, one separator between two: the version
    // order drops empty pieces, so "9.9.9." would be 9.9.9 under another name.
    auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Starting as if after a separator refuses a leading one, and ending in that state refuses a
    // trailing one. "1.2-b3" passes; ".1", "1..2" and "1." do not.
    bool afterSeparator = true;
    for (char c : version) {
        if (alnum(c)) {
            afterSeparator = false;
            continue;
        }
        if ((c != '.' && c != '+' && c != '-') || afterSeparator) return false;
        afterSeparator = true;
    }
    if (afterSeparator) return false;
    const auto from = Url::parse(server);
    const auto to = Url::parse(url);
    if (!from || !to || !lowerEquals(from->host, to->host)) return false;
    if (to->scheme == "https") return true;
    return to->scheme == "http" && from->isLoopbackHttp();
}

std::string CenterUpdate::fileName() const { return "Quellon-Center-" + version + ".zip"; }

}  // namespace ql
