/*
 * Lower-cases, trims, tests and shortens UTF-8 text with ICU. Trimming and the numeric test step
 * through the code points in place. Cutting to a number of characters runs a grapheme break
 * iterator over a UText on the UTF-8 bytes, so its boundaries are byte offsets that can slice the
 * string directly. shownText first tries a cheap scan that lets simple text through unchanged, and
 * only then repairs the text and drops surplus marks cluster by cluster.
 */
#include "core/Unicode.h"

#include <climits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "core/Utf8.h"

namespace ql::Unicode {

namespace {

// A tab is a control character, not a space separator, so it needs its own test.
bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

std::string lowercased(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

namespace {

template <class Keep>
std::string trimming(std::string_view utf8, Keep isTrimmed) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t start = 0;
    // `next` runs ahead and `start` follows only past a trimmed code point, so the one that ends
    // the scan is kept. Ill-formed bytes give a negative `c` and end the trimming, so they stay in
    // the text.
    while (start < n) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        if (c < 0 || !isTrimmed(c)) break;
        start = next;
    }
    int32_t end = n;
    // `start` bounds the backward scan. For "  a " the first loop leaves start at 2 and this one
    // moves end from 4 to 3; a text trimmed away whole has start equal to n and gives an empty
    // string.
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, start, prev, c);
        if (c < 0 || !isTrimmed(c)) break;
        end = prev;
    }
    return std::string(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

}  // namespace

std::string trimmingWhitespace(std::string_view utf8) { return trimming(utf8, isHorizontalSpace); }

std::string trimmingWhitespaceAndNewlines(std::string_view utf8) {
    return trimming(utf8, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

bool isAllNumeric(std::string_view utf8) {
    const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    if (n == 0) return false;
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // A sign or a decimal point has no numeric type, so "-1" and "1.5" fail.
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
    }
    return true;
}

std::string firstCharacters(const std::string& text, size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        return text.substr(0, count);  // only reached when ICU has no data; the text is short anyway
    }
    it->setText(ut, status);
    int32_t end = it->first();
    // `end` moves by whole clusters: for "e", U+0301 and "x" with a count of 1, next() gives 3, so
    // the two-byte accent stays with its letter.
    for (size_t n = 0; n < count; ++n) {
        const int32_t next = it->next();
        if (next == icu::BreakIterator::DONE) {
            end = static_cast<int32_t>(text.size());
            break;
        }
        end = next;
    }
    // The iterator works over `ut`, so it goes before the text is closed.
    it.reset();
    utext_close(ut);
    return text.substr(0, static_cast<size_t>(end));
}

namespace {

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

// True when the text can be shown as it is: no mark at all and no more code
// points than `maxCharacters` (a character holds at least one code point).
bool shownAsIs(std::string_view text, size_t maxCharacters) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    size_t count = 0;
    for (int32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
        } else {
            UChar32 c;
            U8_NEXT(p, i, n, c);
            if (c < 0 || isMark(c)) return false;
        }
        // This counts code points, not clusters, so it can turn down text that would fit: CR LF
        // with a limit of 1 takes the slow path, which still returns both as one character.
        if (++count > maxCharacters) return false;
    }
    return true;
}

}  // namespace

std::string shownText(std::string_view text, size_t maxCharacters, size_t maxMarks) {
    // shownAsIs holds the size in an int32_t, so longer text is cut first. A sequence split by the
    // cut is ill-formed, fails that scan and is replaced by toValidUtf8.
    if (text.size() > static_cast<size_t>(INT32_MAX)) text = text.substr(0, INT32_MAX);
    if (shownAsIs(text, maxCharacters)) return std::string(text);
    const std::string valid = toValidUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        utext_close(ut);
        return firstCharacters(valid, maxCharacters);
    }
    it->setText(ut, status);
    const auto* p = reinterpret_cast<const uint8_t*>(valid.data());
    std::string out;
    out.reserve(valid.size());
    int32_t start = it->first();
    for (size_t characters = 0; characters < maxCharacters; ++characters) {
        const int32_t end = it->next();
        if (end == icu::BreakIterator::DONE) break;
        size_t marks = 0;
        for (int32_t i = start; i < end;) {
            const int32_t from = i;
            UChar32 c;
            U8_NEXT(p, i, end, c);
            // The count starts anew for each cluster. With a limit of 4, a letter carrying six
            // accents keeps the letter and its first four; code points that are not marks are
            // copied whatever the count.
            if (isMark(c) && ++marks > maxMarks) continue;
            out.append(valid, static_cast<size_t>(from), static_cast<size_t>(i - from));
        }
        start = end;
    }
    it.reset();
    utext_close(ut);
    return out;
}

}  // namespace ql::Unicode
