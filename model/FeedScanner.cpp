/*
 * Picks pieces out of feed text by plain, case-sensitive string search, without building a
 * document tree. tag, attr and stripTags return copies, while span and spans return views into the
 * caller's text, which must therefore outlive them. A caller narrows the text with span first and
 * then searches inside the result.
 */
#include "model/FeedScanner.h"

namespace ql::FeedScanner {

std::optional<std::string> tag(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    size_t from = 0;
    while (true) {
        const size_t at = text.find(open, from);
        if (at == std::string_view::npos) return std::nullopt;
        const size_t inner = at + open.size();
        // The element's text cannot hold "<", so only the first "<" can close it.
        const size_t lt = text.find('<', inner);
        if (lt == std::string_view::npos) return std::nullopt;
        if (text.substr(lt, close.size()) == close) return std::string(text.substr(inner, lt - inner));
        // The search resumes at this "<", not behind it, because it may begin the next opening
        // tag. In "<a><a>1</a>" the first "<a>" has no text of its own, and the second then gives
        // "1".
        from = lt;
    }
}

std::optional<std::string> attr(std::string_view text, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    // The first match decides; nothing later is tried.
    const size_t at = text.find(key);
    if (at == std::string_view::npos || name.empty()) return std::nullopt;
    const size_t start = at + key.size();
    // Without a closing quote here, no later occurrence has one either.
    const size_t end = text.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

std::optional<std::string_view> span(std::string_view text, std::string_view open, std::string_view close) {
    const size_t at = text.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t end = text.find(close, at + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    // Both markers are part of the result: for "<li>" and "</li>" the view is "<li>x</li>", and
    // stripTags can remove them afterwards.
    return text.substr(at, end + close.size() - at);
}

std::vector<std::string_view> spans(std::string_view text, std::string_view open, std::string_view close) {
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from <= text.size()) {
        auto found = span(text.substr(from), open, close);
        if (!found) break;
        out.push_back(*found);
        // The view points into text, so pointer subtraction gives its offset there, and adding its
        // size moves just past the closing marker. In "<li>a</li><li>b</li>" the second search
        // starts at 10. The markers must not both be empty, or from would stand still.
        from = static_cast<size_t>(found->data() - text.data()) + found->size();
    }
    return out;
}

std::string stripTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A "<" at the very end, or one followed directly by ">", is kept as text. "a<b>c</b>"
        // becomes "ac", and "<>" stays.
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] != '>') {
            const size_t gt = text.find('>', i + 2);
            if (gt == std::string_view::npos) {
                // No ">" further on: nothing after this is a tag either.
                out.append(text.substr(i));
                break;
            }
            i = gt + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace ql::FeedScanner
