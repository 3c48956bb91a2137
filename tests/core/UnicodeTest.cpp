/*
 * Checks how text from outside is made fit to show: shownText limits combining marks, replaces
 * ill-formed UTF-8 and can cut to a number of characters. The first test compares inputs and
 * outputs in a table; the second passes a length limit. Most inputs are spelled as raw bytes, so
 * the result does not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Unicode.h"

using ql::Unicode::shownText;

namespace {

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The accents take two bytes each and the ring three, which matters where sizes are counted in
// bytes.
const std::string acute = "\xCC\x81";   // U+0301, nonspacing
const std::string grave = "\xCC\x80";   // U+0300
const std::string ring = "\xE2\x83\x9D";  // U+20DD, enclosing

}  // namespace

TEST(ShownText, StacksOfMarksAreCutAndEverythingElseStays) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Four marks per character stay and the rest go; ordinary text with fewer passes unchanged.
    // Ill-formed bytes become U+FFFD, EF BF BD. "a\xFF" and "b" are separate literals because a
    // hex escape would take the b as one more digit.
    const Case cases[] = {
        {"plain text", "Tessera Mini", "Tessera Mini"},
        {"empty", "", ""},
        {"one accent", "e" + acute, "e" + acute},
        {"four marks stay", "e" + repeat(acute, 4), "e" + repeat(acute, 4)},
        {"five thousand become four", "e" + repeat(acute, 5000) + "x", "e" + repeat(acute, 4) + "x"},
        {"each character keeps its own four", repeat("a" + repeat(grave, 9), 3), repeat("a" + repeat(grave, 4), 3)},
        {"enclosing marks count too", "1" + repeat(ring, 6), "1" + repeat(ring, 4)},
        // Joiners do not start a character: the marks between them still count as one stack.
        {"marks split by joiners", "e" + repeat("\xE2\x80\x8D" + acute, 6),
         "e" + repeat("\xE2\x80\x8D" + acute, 4) + repeat("\xE2\x80\x8D", 2)},
        {"a mark with nothing before it", repeat(acute, 7), repeat(acute, 4)},
        {"Vietnamese", "Vi\xE1\xBB\x87t Nam, vie\xCC\xA3\xCC\x82t", "Vi\xE1\xBB\x87t Nam, vie\xCC\xA3\xCC\x82t"},
        {"Devanagari", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
         "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"},
        {"emoji sequence", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",
         "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"},
        {"ill-formed bytes", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a cut lead byte", "ab\xC3", "ab\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownText(c.in), c.out) << c.what;
}

// The limit counts characters as a reader sees them. 300 accented letters with 8 marks each, cut
// to 256, leave 256 * (1 + 4 * 2) = 2304 bytes.
TEST(ShownText, CutsToCharactersNotBytes) {
    EXPECT_EQ(shownText(std::string(90'000, 'n'), 256), std::string(256, 'n'));
    EXPECT_EQ(shownText("abc", 256), "abc");
    EXPECT_EQ(shownText("abcdef", 3), "abc");
    EXPECT_EQ(shownText("abcdef", 0), "");
    // An accented letter is one character, its marks cut first.
    EXPECT_EQ(shownText(repeat("e" + repeat(acute, 8), 300), 256).size(), 256 * (1 + 4 * acute.size()));
    // Each letter here is two bytes, so a limit of 2 keeps four bytes and splits none.
    EXPECT_EQ(shownText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    // Line ends count as one character each (CR LF together).
    EXPECT_EQ(shownText("a\r\nb", 2), "a\r\n");
}
