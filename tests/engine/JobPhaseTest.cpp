/*
 * Pins the words shown for a job phase, which phases count as ended, and when two phases are
 * equal. Both tests work on plain values, with no server, files or shared state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/JobPhase.h"

using ql::JobPhase;

TEST(JobPhase, TextsAndWhichPhasesHaveEnded) {
    struct Case {
        JobPhase phase;
        std::string text;
        bool finished;
    };
    // failed() appears twice, with a sentence and with an empty one, to hold that the argument
    // changes neither the short text nor finished().
    const std::vector<Case> cases = {
        {JobPhase::queued(), "Waiting", false},
        {JobPhase::downloading(), "Downloading", false},
        {JobPhase::verifying(), "Checking the download", false},
        {JobPhase::unpacking(), "Unpacking", false},
        {JobPhase::checkingSignature(), "Checking signature", false},
        {JobPhase::waitingForPassword(), "Waiting for your Mac password", false},
        {JobPhase::installing(), "Installing", false},
        {JobPhase::removing(), "Removing", false},
        {JobPhase::done(), "Done", true},
        {JobPhase::cancelled(), "Cancelled", true},
        {JobPhase::failed("The disk is full."), "Failed", true},
        {JobPhase::failed(""), "Failed", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.phase.text(), c.text);
        // The text goes into the message because a bare true/false mismatch would not say which
        // row broke.
        EXPECT_EQ(c.phase.finished(), c.finished) << c.text;
    }
}

TEST(JobPhase, FailedPhasesAreEqualOnlyWithTheSameSentence) {
    const JobPhase a = JobPhase::failed("One thing went wrong.");
    const JobPhase b = JobPhase::failed("Another thing went wrong.");
    EXPECT_NE(a, b);
    // The sentence counts for equality but does not show in text(): a and b both read "Failed" and
    // still differ.
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(a, JobPhase::failed("One thing went wrong."));
    EXPECT_EQ(a.sentence(), "One thing went wrong.");
    EXPECT_EQ(JobPhase::done(), JobPhase::done());
    EXPECT_NE(JobPhase::done(), JobPhase::cancelled());
    EXPECT_NE(JobPhase::failed(""), JobPhase::done());
}
