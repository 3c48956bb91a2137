/*
 * Holds two small text and number rules that keep no state.
 */
#include "design/Indicators.h"

#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ql::Indicators {

double fraction(double value) {
    // Tested first because NaN fails both comparisons below and would be returned unchanged.
    if (std::isnan(value)) return 1;
    if (value < 0) return 0;
    if (value > 1) return 1;
    return value;
}

std::string upper(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace ql::Indicators
