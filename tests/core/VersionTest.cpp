/*
 * Checks how version texts are split into numbers and compared. parts turns a text into a list of
 * integers, and less orders two texts by such lists, so odd input gets a defined place instead of
 * an error.
 */
#include <gtest/gtest.h>

#include "core/Version.h"

using ql::Version::less;
using ql::Version::parts;

// Dots and hyphens separate, and empty pieces vanish. A piece may start with one plus; a piece
// that is no plain number counts as 0, so "2.0-beta.4" gives 2, 0, 0, 4.
TEST(Version, Parts) {
    struct Row {
        const char* text;
        std::vector<int64_t> parts;
    } rows[] = {
        {"1.2.3", {1, 2, 3}},
        {"2.0-beta.4", {2, 0, 0, 4}},
        {"beta.10", {0, 10}},
        {"1..2", {1, 2}},
        {"1.2.3-", {1, 2, 3}},
        {"+4.1", {4, 1}},
        {"", {}},
        {"-.-", {}},
        {"9223372036854775807", {INT64_MAX}},
        {"9223372036854775808", {0}},  // too large counts as zero
        {" 1.2", {0, 2}},
        {"1 .2", {0, 2}},
        {"1a.2", {0, 2}},
        {"++1", {0}},
        {"+", {0}},
        {"1.2.", {1, 2}},
        {"007", {7}},
    };
    for (const Row& r : rows) EXPECT_EQ(parts(r.text), r.parts) << "text: '" << r.text << "'";
}

// Missing parts count as 0, so "1.2" and "1.2.0" are equal. "2.0-rc.1" reads as 2, 0, 0, 1 and
// therefore comes after "2.0".
TEST(Version, Less) {
    struct Row {
        const char* a;
        const char* b;
        bool aLessB;
        bool bLessA;
    } rows[] = {
        {"1.0", "1.0.1", true, false},
        {"1.0", "1.0.0", false, false},
        {"1.9", "1.10", true, false},
        {"1.2", "1.2.0", false, false},
        {"2.0-beta", "2.0", false, false},
        {"2.0", "2.0-rc.1", true, false},
        {"", "0", false, false},
        {"", "0.1", true, false},
        {"0", "0.1", true, false},
        {"99999999999999999999", "1", true, false},
        {"10.0", "9.9.9", false, true},
    };
    // Both directions are checked, since two versions are equal when neither is less than the
    // other.
    for (const Row& r : rows) {
        EXPECT_EQ(less(r.a, r.b), r.aLessB) << r.a << " < " << r.b;
        EXPECT_EQ(less(r.b, r.a), r.bLessA) << r.b << " < " << r.a;
    }
}
