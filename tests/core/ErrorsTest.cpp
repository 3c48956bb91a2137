/*
 * Checks the values that the error types give their callers: code, message, status and retryAfter
 * of an ApiError, what() of a CenterError, and which catch clauses a thrown Cancelled passes. The
 * tests share no state and only build, compare or throw objects. The sentences are compared word
 * for word, so a change of wording in the core code has to be made here too.
 */
#include <gtest/gtest.h>

#include "core/ApiError.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"

using ql::ApiError;

TEST(ApiError, CannedErrorsCarryTheirCodeAndSentence) {
    struct Row {
        // A reference works whether a factory returns a value or a reference: initialising this
        // aggregate with braces keeps a temporary alive as long as rows.
        const ApiError& error;
        const char* code;
        const char* message;
    } rows[] = {
        {ApiError::offline(), "offline",
         "The Center can't reach Quellon. Check your internet connection and try again."},
        {ApiError::notOnline(), "not_available", "This part of the Quellon service is not online yet."},
        {ApiError::signedOut(), "unauthorized", "Sign in to your Quellon account first (Account in the sidebar)."},
        {ApiError::sessionEnded(), "session_expired", "Your sign-in has expired. Please sign in again."},
        {ApiError::server(), "server", "Quellon had a problem on its side. Try again in a few minutes."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.error.code, r.code);
        EXPECT_EQ(r.error.message, r.message);
        EXPECT_STREQ(r.error.what(), r.message);
        EXPECT_EQ(r.error.status, 0);
        EXPECT_FALSE(r.error.retryAfter.has_value());
    }
}

TEST(ApiError, OddPutsTheStatusInTheSentence) {
    const ApiError e = ApiError::odd(413);
    EXPECT_EQ(e.code, "bad_answer");
    EXPECT_EQ(e.message,
              "Quellon gave an answer the Center did not understand (413). Try again later, or update the Center.");
    EXPECT_EQ(e.status, 413);
    const ApiError zero = ApiError::odd(0);
    // A status of 0 is still printed, as (0), and not left out of the sentence.
    EXPECT_NE(zero.message.find("(0)"), std::string::npos);
    EXPECT_EQ(zero.status, 0);
}

TEST(ApiError, EqualityComparesAllFourFields) {
    EXPECT_EQ(ApiError::offline(), ApiError::offline());
    const ApiError a("rate_limited", "Slow down.", 429, 60);
    // Leaving out the fourth argument makes the error unequal to one with 60.
    EXPECT_NE(a, ApiError("rate_limited", "Slow down.", 429));
    EXPECT_EQ(a, ApiError("rate_limited", "Slow down.", 429, 60));
    EXPECT_NE(a, ApiError("rate_limited", "Slow down.", 503, 60));
}

TEST(CenterError, DescriptionIsExactlyTheSentence) {
    const std::string sentence = "The download was damaged. Try again.";
    try {
        throw ql::CenterError(sentence);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), sentence);
    }
}

TEST(Cancelled, IsNeitherErrorType) {
    try {
        // Clauses are tried in order, so if Cancelled derived from either error type, an earlier
        // clause would catch it and fail the test.
        throw ql::Cancelled();
    } catch (const ql::CenterError&) {
        FAIL() << "caught as CenterError";
    } catch (const ApiError&) {
        FAIL() << "caught as ApiError";
    } catch (const ql::Cancelled&) {
        SUCCEED();
    }
}
