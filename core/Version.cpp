/*
 * Orders version texts by turning each into a list of numbers and comparing the lists from the
 * left. Numbers compare by value, so 1.9 comes before 1.10.
 */
#include "core/Version.h"

#include <algorithm>
#include <charconv>

namespace ql::Version {

namespace {

int64_t readPiece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    // from_chars would accept a leading "-"; separators already removed it, but
    // be explicit that only digits count.
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Digits too large for 64 bits end here as 0.
    if (ec != std::errc() || end != piece.data() + piece.size()) return 0;
    return value;
}

}  // namespace

std::vector<int64_t> parts(std::string_view text) {
    std::vector<int64_t> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text closes the last piece as a separator would.
        if (i == text.size() || text[i] == '.' || text[i] == '-') {
            // Empty pieces are dropped, not counted as 0: "1..2" gives 1, 2.
            if (i > start) out.push_back(readPiece(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

bool less(std::string_view a, std::string_view b) {
    const auto pa = parts(a), pb = parts(b);
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = i < pa.size() ? pa[i] : 0;
        const int64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y;
    }
    // Equal throughout, as 1.2 and 1.2.0 are, so neither is less.
    return false;
}

}  // namespace ql::Version
