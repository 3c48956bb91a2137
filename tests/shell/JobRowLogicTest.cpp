/*
 * Checks how one job is turned into the texts, mark and buttons of its row. JobRowLogic::of takes
 * the job and a pointer to its product, which may be null when the catalogue no longer has it. The
 * helpers build a job and a product with fixed contents, so that each test changes just the part
 * it is about.
 */
#include <gtest/gtest.h>

#include "core/Catalogue.h"
#include "pages/logic/JobRowLogic.h"

using ql::Format;
using ql::Job;
using ql::JobPhase;
using ql::JobRowLogic;
using Scope = ql::InstalledBundle::Scope;
using Mark = JobRowLogic::Mark;

namespace {

// An update for one user with VST3 named before AU; the detail line below relies on that order.
// The defaults leave a running job at 42% without a note.
Job jobIn(JobPhase phase, double progress = 0.42, std::string note = {}) {
    Job j = Job::make("mstrip", Job::Kind::update, {Format::vst3, Format::au}, Scope::user, ql::Date{});
    j.phase = std::move(phase);
    j.progress = progress;
    j.note = std::move(note);
    return j;
}

ql::Product product() {
    ql::Product p;
    p.id = "mstrip";
    p.name = "M-Strip";
    return p;
}

}  // namespace

TEST(JobRowLogic, EveryPhaseShowsItsMarkTextAndButtons) {
    struct Case {
        JobPhase phase;
        Mark mark;
        bool finished;
        std::string label;
        std::string noteColor;
        bool tryAgain;
        bool cancel;
    };
    // A running job can be cancelled except while it waits for the password. Once it has ended,
    // trying again is offered after a failure or a cancel but not after success, and the label
    // gives way to a coloured note.
    const std::vector<Case> cases = {
        {JobPhase::queued(), Mark::none, false, "Waiting", "", false, true},
        {JobPhase::downloading(), Mark::none, false, "Downloading", "", false, true},
        {JobPhase::verifying(), Mark::none, false, "Checking the download", "", false, true},
        {JobPhase::unpacking(), Mark::none, false, "Unpacking", "", false, true},
        {JobPhase::checkingSignature(), Mark::none, false, "Checking signature", "", false, true},
        {JobPhase::waitingForPassword(), Mark::none, false, "Waiting for your Mac password", "", false, false},
        {JobPhase::installing(), Mark::none, false, "Installing", "", false, true},
        {JobPhase::removing(), Mark::none, false, "Removing", "", false, true},
        {JobPhase::done(), Mark::done, true, "", "ink2", false, false},
        {JobPhase::cancelled(), Mark::none, true, "", "ink2", true, false},
        {JobPhase::failed("The download broke off."), Mark::failed, true, "", "bad", true, false},
    };
    const ql::Product p = product();
    for (const Case& c : cases) {
        // Each phase gets the same progress and note, so a difference between rows can come from
        // the phase alone.
        const JobRowLogic row = JobRowLogic::of(jobIn(c.phase, 0.42, "The outcome."), &p);
        SCOPED_TRACE(std::string(c.phase.text()));
        EXPECT_EQ(row.mark, c.mark);
        EXPECT_EQ(row.finished, c.finished);
        EXPECT_EQ(row.phaseLabel, c.label);
        EXPECT_EQ(row.noteColor, c.noteColor);
        EXPECT_EQ(row.showTryAgain, c.tryAgain);
        EXPECT_EQ(row.showCancel, c.cancel);
        // The outcome replaces the progress block once the job has ended.
        EXPECT_EQ(row.note, c.finished ? "The outcome." : "");
        EXPECT_EQ(row.percent, c.finished ? "" : "42%");
    }
}

TEST(JobRowLogic, PercentDropsTheFraction) {
    // Rounding would turn 0.999 into 100%; cutting it off keeps 100% for a fraction of 1.0. At the
    // low end 0.0049 stays at 0%.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {1.0, "100%"}, {0.0049, "0%"}, {0.75, "75%"}};
    for (const auto& [fraction, text] : cases) EXPECT_EQ(JobRowLogic::percentText(fraction), text) << fraction;
}

TEST(JobRowLogic, TitleDetailAndArtFollowTheCatalogue) {
    const ql::Product p = product();
    Job j = jobIn(JobPhase::queued(), 0);
    JobRowLogic known = JobRowLogic::of(j, &p);
    EXPECT_EQ(known.title, "M-Strip");
    EXPECT_TRUE(known.hasArt);
    // The order is kind, formats, scope, with the formats in the job's own order, not sorted.
    EXPECT_EQ(known.detail, "Update \u00B7 VST3 \u00B7 AU \u00B7 Only me");
    EXPECT_EQ(known.percent, "0%");

    // A product that left the catalogue: its identifier and no art.
    JobRowLogic gone = JobRowLogic::of(j, nullptr);
    EXPECT_EQ(gone.title, "mstrip");
    EXPECT_FALSE(gone.hasArt);

    j.kind = Job::Kind::remove;
    j.formats = {Format::app};
    j.scope = Scope::system;
    EXPECT_EQ(JobRowLogic::of(j, &p).detail, "Remove \u00B7 APP \u00B7 All users");
    // With no formats their part goes together with its separator, so no double dot is left
    // between kind and scope.
    j.formats = {};
    EXPECT_EQ(JobRowLogic::of(j, &p).detail, "Remove \u00B7 All users");
}
