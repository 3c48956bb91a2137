/*
 * Pins what a product card shows and what its button does for a given mix of installs and jobs.
 * Tests stage that mix through the fixture, derive a card from the model and a product, and
 * compare its fields. A card is derived again after a change, and its action is handed back to the
 * press call, which is what puts a job in the model's queue.
 */
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "pages/logic/ProductCardState.h"

namespace ql::test {

using Card = ProductCardState;

class ProductCardTest : public CatalogueFixture {};

TEST_F(ProductCardTest, FooterFollowsTheFirstMatchingState) {
    // squeeze-mini: free, downloadable; chorale: paid, no files.
    struct Case {
        const char* name;
        std::function<void(ProductCardTest&)> stage;
        const char* id;
        Card::Footer footer;
        const char* text;
        const char* button;
        bool enabled;
        bool badge;
        bool comingSoon;
    };
    // The rows fix the precedence: a live job beats an update, an update beats a current install,
    // and the offer comes last. With 0.1 installed and a download at 0.4 the footer is the job's,
    // yet the update badge stays on.
    const Case cases[] = {
        {"free and downloadable", [](auto&) {}, "squeeze-mini", Card::Footer::offer, "Free", "Get", true, false, false},
        {"paid and not downloadable", [](auto&) {}, "chorale", Card::Footer::offer, "$", "", false, false, true},
        {"installed and current", [](auto& t) { t.install("squeeze-mini", "9.0.0"); }, "squeeze-mini",
         Card::Footer::installed, "Installed \u00B7 9.0.0", "", false, false, false},
        {"installed with an update", [](auto& t) { t.install("squeeze-mini", "0.1"); }, "squeeze-mini", Card::Footer::update,
         "Update \u00B7 0.1 \u2192 ", "Update", true, true, false},
        {"update without files", [](auto& t) { t.install("chorale", "0.1"); }, "chorale", Card::Footer::update,
         "Update \u00B7 0.1 \u2192 ", "Update", false, true, false},
        {"update and a running job", [](auto& t) {
             t.install("squeeze-mini", "0.1");
             t.stageJob("squeeze-mini", JobPhase::downloading(), 0.4);
         }, "squeeze-mini", Card::Footer::job, "Downloading", "", false, true, false},
        {"queued job", [](auto& t) { t.stageJob("squeeze-mini", JobPhase::queued()); }, "squeeze-mini",
         Card::Footer::job, "Waiting", "", false, false, false},
        {"failed job counts as ended", [](auto& t) { t.stageJob("squeeze-mini", JobPhase::failed("Broke.")); },
         "squeeze-mini", Card::Footer::offer, "Free", "Get", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows reuse squeeze-mini, so they rely on this call to start without the installs
        // and jobs of earlier rows.
        SetUp();
        c.stage(*this);
        const Card s = Card::of(*m, product(c.id));
        EXPECT_EQ(s.footer, c.footer);
        // Only the start is compared, because prices and latest versions come from the catalogue:
        // "$" accepts any dollar price.
        EXPECT_TRUE(s.text.starts_with(c.text)) << s.text;
        EXPECT_EQ(s.button, c.button);
        EXPECT_EQ(s.buttonEnabled, c.enabled);
        EXPECT_EQ(s.badge, c.badge);
        EXPECT_EQ(s.comingSoon, c.comingSoon);
    }
}

TEST_F(ProductCardTest, UpdateLineNamesBothVersionsAndKindIsUpperCase) {
    install("squeeze", "0.1");
    const Product& p = product("squeeze");
    const Card s = Card::of(*m, p);
    EXPECT_EQ(s.text, "Update \u00B7 0.1 \u2192 " + p.latest);
    EXPECT_EQ(s.dot, "warn");
    EXPECT_EQ(s.textColor, "warn");
    EXPECT_EQ(s.kind, "FLAGSHIP");
    stageJob("squeeze", JobPhase::downloading(), 0.25);
    EXPECT_DOUBLE_EQ(Card::of(*m, p).progress, 0.25);
}

TEST_F(ProductCardTest, GetQueuesTheDefaultInstallAndUpdateQueuesAnUpdate) {
    const Product& mini = product("squeeze-mini");
    Card::press(*m, mini, Card::of(*m, mini).action);
    ASSERT_EQ(m->jobs().size(), 1u);
    EXPECT_EQ(m->jobs()[0].kind, Job::Kind::install);
    EXPECT_EQ(m->jobs()[0].formats, m->defaultFormats(mini));
    EXPECT_EQ(Card::of(*m, mini).footer, Card::Footer::job);

    // Only the Audio Unit is installed, so the update job must carry that one format and not the
    // product's default set.
    install("squeeze", "0.1", {Format::au});
    const Product& full = product("squeeze");
    Card::press(*m, full, Card::of(*m, full).action);
    ASSERT_EQ(m->jobs().size(), 2u);
    EXPECT_EQ(m->jobs()[1].kind, Job::Kind::update);
    EXPECT_EQ(m->jobs()[1].formats, std::vector<Format>{Format::au});
    // The button's call never navigates.
    EXPECT_EQ(m->route(), Route::home());
}

}  // namespace ql::test
