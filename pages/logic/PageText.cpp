/*
 * Small text helpers for page wording: joining, whole percentages, ASCII lowering and a byte-wise
 * ordering, none of which keeps state.
 */
#include "pages/logic/PageText.h"

#include <cmath>

namespace ql::PageText {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string percent(double progress) {
    // NaN, infinities and negatives read "0"; there is no upper cap, so 1.5 reads "150".
    if (!std::isfinite(progress) || progress < 0) progress = 0;
    // Cut toward zero; the small nudge keeps 0.29 * 100 from reading 28.
    return std::to_string(static_cast<long long>(std::floor(progress * 100 + 1e-9)));
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool before(std::string_view a, std::string_view b) {
    // UTF-8 bytes order as their code points do.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Where char is signed, bytes from 0x80 up would otherwise sort before ASCII.
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace ql::PageText
