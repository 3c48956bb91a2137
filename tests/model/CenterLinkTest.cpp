/*
 * Checks how a link from outside is turned into a product: the text must match one strict form,
 * the id in it must follow the id rule, and the id is then looked up in the catalogue by its
 * licence product. A refused link gives an empty result, and an unknown id gives no product. A
 * separate function makes link text fit for the log by cutting and escaping it.
 */
#include <gtest/gtest.h>

#include "model/CenterLink.h"

namespace CenterLink = ql::CenterLink;

namespace {

// Product ids differ from the link ids on purpose, so a lookup by the wrong field would fail.
// squeeze and twin share one link id.
ql::Catalogue catalogue() {
    ql::Catalogue c = ql::Catalogue::empty();
    for (auto [id, link] : {std::pair{"squeeze", "squeeze-mini"}, {"mstrip", "m-strip"}, {"twin", "squeeze-mini"},
                            {"nolink", ""}}) {
        ql::Product p;
        p.id = id;
        // An empty text leaves the field unset, so nolink cannot be reached by a link.
        if (*link) p.licenceProduct = link;
        c.products.push_back(p);
    }
    return c;
}

}  // namespace

// An id has 2 to 40 lower-case ASCII letters, digits or hyphens, with no hyphen at either end. The
// longest good one has 26 + 10 + 4 = 40 characters, the longest bad one 41.
TEST(CenterLinkTest, ProductIds) {
    for (const char* good : {"ab", "m-strip", "a1", "0-0", "abcdefghijklmnopqrstuvwxyz0123456789abcd"})
        EXPECT_TRUE(CenterLink::isProductId(good)) << good;
    for (const char* bad : {"", "a", "-ab", "ab-", "Ab", "a_b", "a.b", "a/b", "a%2db", "a b",
                            "abcdefghijklmnopqrstuvwxyz0123456789abcde", "\xC3\xA4\xC3\xA4"})
        EXPECT_FALSE(CenterLink::isProductId(bad)) << bad;
}

TEST(CenterLinkTest, AcceptedAndRefusedLinks) {
    const auto cat = catalogue();
    EXPECT_EQ(CenterLink::parse("quellon-center://get/squeeze-mini"), "squeeze-mini");
    EXPECT_EQ(CenterLink::product("quellon-center://get/squeeze-mini", cat)->id, "squeeze");  // first in order
    EXPECT_EQ(CenterLink::product("quellon-center://get/m-strip", cat)->id, "mstrip");
    // The link is well formed, but no product carries this id.
    EXPECT_EQ(CenterLink::product("quellon-center://get/no-such-plugin", cat), nullptr);

    const std::string longest = "quellon-center://get/" + std::string(40, 'a');  // 61 characters, fine
    EXPECT_TRUE(CenterLink::parse(longest));

    // Nothing is decoded, normalised or trimmed first: "%2D" is refused although it stands for a
    // hyphen, and so are dot segments, other letter cases and a trailing slash. The length 35 is
    // 33 characters of a good link, a NUL and an x, so text after a NUL must not be ignored.
    const std::vector<std::string> refused = {
        "quellon-center://get/../etc/passwd",
        "quellon-center://get/x/../squeeze-mini",
        "quellon-center://get/./squeeze-mini",
        "quellon-center://open/squeeze-mini",
        "https://get/squeeze-mini",
        "quellon-center://get/squeeze-mini?host=evil.example",
        "quellon-center://get/squeeze-mini#x",
        "quellon-center://get/squeeze-mini/",
        "quellon-center://get/squeeze-mini/extra",
        "quellon-center://get/SQUEEZE-MINI",
        "quellon-center://user@get/squeeze-mini",
        "quellon-center://user:pw@get/squeeze-mini",
        "quellon-center://get:80/squeeze-mini",
        "quellon-center://get/",
        "quellon-center://get",
        "quellon-center:get/squeeze-mini",
        "quellon-center:/get/squeeze-mini",
        "quellon-center:///get/squeeze-mini",
        "quellon-center://get//squeeze-mini",
        "quellon-center://get/-squeeze",
        "QUELLON-CENTER://get/squeeze-mini",
        "Quellon-Center://get/squeeze-mini",
        "quellon-center://GET/squeeze-mini",
        "quellon-center://get/squeeze%2Dmini",
        "quellon-center://get/squeeze_mini",
        "quellon-center://get\\squeeze-mini",
        "quellon-center://get/squeeze-mini\n",
        " quellon-center://get/squeeze-mini",
        std::string("quellon-center://get/squeeze-mini\0x", 35),
        "quellon-center://get/a",
        "quellon-center://get/" + std::string(41, 'a'),
        "quellon-center://get/" + std::string(99, 'a'),
        "quellon-center://get/squeeze-mini?" + std::string(120, 'x'),
    };
    for (const auto& link : refused) {
        EXPECT_EQ(CenterLink::parse(link), std::nullopt) << link;
        // Most of these contain an id that the catalogue has, so the lookup must rely on the
        // strict parse.
        EXPECT_EQ(CenterLink::product(link, cat), nullptr) << link;
    }
}

TEST(CenterLinkTest, LogFormIsCutAndEscaped) {
    // A line break becomes visible text, so a link cannot start a log line of its own.
    EXPECT_EQ(CenterLink::forLog("quellon-center://get/x\n2026 forged line"),
              "quellon-center://get/x\\x0a2026 forged line");
    EXPECT_EQ(CenterLink::forLog(std::string("a\x1b[31m\x7f", 7)), "a\\x1b[31m\\x7f");
    // The limit is 120 characters of the link.
    EXPECT_EQ(CenterLink::forLog(std::string(200, 'q')), std::string(120, 'q'));
    // The cut falls between characters, and broken bytes are shown, not passed on.
    EXPECT_EQ(CenterLink::forLog(std::string(119, 'q') + "\xC3\xA4\xC3\xA4"), std::string(119, 'q') + "\xC3\xA4");
    EXPECT_EQ(CenterLink::forLog("a\xFF"), "a\\xff");
}
