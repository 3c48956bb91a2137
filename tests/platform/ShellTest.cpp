/*
 * Runs real system tools through ql::Shell::run and checks the Result that comes back: the exit
 * status, both output streams joined in one string, and whether a stop request ended the tool.
 * Words made by ql::Sh::q are handed to /bin/sh to prove that they survive its parsing. The stop
 * cases need a second thread, because run blocks until the tool has ended. Files that the tools
 * make go into a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <stop_token>
#include <thread>

#include "platform/Sh.h"
#include "platform/Shell.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

// An empty string must still give a word, or the argument would vanish from the command. A single
// quote can't be escaped inside single quotes, so it closes the quoting, adds \' and opens it
// again: it's becomes 'it'\''s'.
TEST(Sh, QuotesAsOneWord) {
    EXPECT_EQ(ql::Sh::q(""), "''");
    EXPECT_EQ(ql::Sh::q("it's"), "'it'\\''s'");
    EXPECT_EQ(ql::Sh::q("/Library/Audio/Plug-Ins/VST3/Tessera.vst3"), "'/Library/Audio/Plug-Ins/VST3/Tessera.vst3'");
}

// Hostile names go through /bin/sh unchanged: as an echoed word and as a
// file made by a script.
TEST(Sh, HostileNamesRoundTripThroughTheShell) {
    const std::vector<std::string> names = {
        "plain",        "with space",   "it's",          "\"double\"",      "$(touch pwned)", "`touch pwned`",
        "$HOME",        "a\nnew line",  "tab\there",     "back\\slash",     "semi;colon&amp", "'", "''", "-n",
        "*", "~user",   "trailing\n",   "ünïcode ✓",     "!bang",           "a'b\"c$(d)`e`\\f",
    };
    TempDir tmp;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // printf '%s' adds no line break and expands no escapes in its argument, so a name ending
        // in a newline or holding a backslash can be compared byte for byte.
        auto r = ql::Shell::run("/bin/sh", {"-c", "printf '%s' " + ql::Sh::q(name)});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, name);
        // The name is used as a redirection target after cd, so each entry must be a plain file
        // name without a slash.
        std::string script = "set -e\ncd " + ql::Sh::q(tmp.path().string()) + "\nprintf x > " +
                             ql::Sh::q(name == "-n" ? "./-n" : name) + "\n";
        auto made = ql::Shell::run("/bin/sh", {"-c", script});
        EXPECT_EQ(made.status, 0) << made.out;
        EXPECT_EQ(readFile(tmp / (name == "-n" ? "-n" : name)), "x");
    }
    // The first command of each round runs in the test's current folder and the second in tmp, so
    // a substitution that got executed would leave its file in one of these two places.
    EXPECT_FALSE(present(tmp / "pwned"));
    EXPECT_FALSE(present(fs::current_path() / "pwned"));
}

TEST(Shell, PassesArgumentsWithoutAShell) {
    // printf repeats its format for each further argument, so the brackets show where every
    // argument begins and ends. The empty one still appears, as [].
    auto r = ql::Shell::run("/usr/bin/printf", {"[%s]", "a b", "$HOME", "`id`", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[a b][$HOME][`id`][]");
}

TEST(Shell, ReadsLargeOutputOfBothStreamsToTheEnd) {
    // Far more than a pipe holds, on both streams, interleaved by the tool.
    auto r = ql::Shell::run("/bin/sh", {"-c",
                                        "i=0; while [ $i -lt 4000 ]; do echo \"out $i ................................\"; "
                                        "echo \"err $i ................................\" >&2; i=$((i+1)); done; exit 3"});
    // The loop writes 4000 lines to each stream, so 8000 line breaks mean none was lost. The order
    // checks hold only if both streams are read in the order they were written: out 0, err 0, out
    // 1.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8000);
    EXPECT_NE(r.out.find("out 3999 "), std::string::npos);
    EXPECT_NE(r.out.find("err 3999 "), std::string::npos);
    EXPECT_LT(r.out.find("out 0 "), r.out.find("err 0 "));
    EXPECT_LT(r.out.find("err 0 "), r.out.find("out 1 "));

    // Here the streams are filled one after the other, without line breaks: 5000000 bytes of a and
    // then 3000000 of b, 8000000 in all. Counting b shows that the error stream arrived whole.
    auto big = ql::Shell::run("/bin/sh", {"-c", "head -c 5000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2"});
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.out.size(), 8000000u);
    EXPECT_EQ(std::count(big.out.begin(), big.out.end(), 'b'), 3000000);
}

TEST(Shell, StartFailuresGiveMinusOneAndTheReason) {
    TempDir tmp;
    writeFile(tmp / "not-executable", "#!/bin/sh\necho hi\n");
    // Three ways a start can fail: no such file, a file without execute permission, and a folder.
    // Each has to come back as a Result that names the path, not as an exception.
    for (const fs::path& p : {tmp / "missing-tool", tmp / "not-executable", tmp.path()}) {
        SCOPED_TRACE(p);
        ql::Shell::Result r;
        EXPECT_NO_THROW(r = ql::Shell::run(p.string(), {"x"}));
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.out.find(p.string()), std::string::npos) << r.out;
        EXPECT_FALSE(r.out.empty());
    }
    EXPECT_NE(ql::Shell::run((tmp / "missing-tool").string(), {}).out.find("No such file"), std::string::npos);
}

// A tool's own exit code passes through, even 127, while death by a signal gives 128 plus its
// number, so kill -9 gives 137. printf turns octal escapes into raw bytes: \377 is no valid UTF-8
// and becomes U+FFFD, while \303\251 is a valid é and stays.
TEST(Shell, StatusesAndTextDecoding) {
    EXPECT_EQ(ql::Shell::run("/bin/sh", {"-c", "exit 0"}).status, 0);
    EXPECT_EQ(ql::Shell::run("/bin/sh", {"-c", "exit 127"}).status, 127);
    EXPECT_EQ(ql::Shell::run("/bin/sh", {"-c", "kill -9 $$"}).status, 128 + 9);
    // Not UTF-8: repaired, never dropped, so a failure still says why.
    EXPECT_EQ(ql::Shell::run("/usr/bin/printf", {"ok \\377"}).out, "ok \xEF\xBF\xBD");
    EXPECT_EQ(ql::Shell::run("/usr/bin/printf", {"caf\\303\\251"}).out, "café");
}

// Line breaks inside the text stay. The third case has a no-break space (C2 A0) and a line
// separator (E2 80 A8), which take several bytes in UTF-8, so a test of single bytes for white
// space would miss them.
TEST(Shell, TrimmedRemovesWhiteSpaceAndLineBreaksAtBothEnds) {
    EXPECT_EQ(ql::Shell::trimmed("  message\n"), "message");
    EXPECT_EQ(ql::Shell::trimmed("\r\n\tline one\nline two \n\n"), "line one\nline two");
    EXPECT_EQ(ql::Shell::trimmed("\xC2\xA0no-break\xE2\x80\xA8"), "no-break");
    EXPECT_EQ(ql::Shell::trimmed(" \n "), "");
    EXPECT_EQ(ql::Shell::trimmed(""), "");
}

}  // namespace

// A stop request ends a tool that would run on: politely, and by force when
// it ignores that; also when a child it started keeps the output pipe open.
TEST(Shell, AStopRequestEndsTheTool) {
    struct Case {
        const char* name;
        const char* script;
        int32_t status;
    };
    TempDir tmp;
    const std::string ready = (tmp / "ready").string();
    // Each script creates the ready file only after its trap or child is in place, so the stop
    // meets the state being tested. SIGTERM gives 143, and the script that ignores it must end
    // with 137 from SIGKILL.
    const Case cases[] = {
        {"waits", "touch \"$0\"; exec sleep 600", 128 + SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; touch \"$0\"; while :; do sleep 0.05; done", 128 + SIGKILL},
        {"a child holds the pipe", "sleep 600 & touch \"$0\"; wait", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        // The file left by the previous case would let the stopper fire before this tool is
        // running.
        fs::remove(ready);
        std::stop_source stop;
        // Frees the stopper if the tool ends without making the ready file; otherwise join would
        // wait forever.
        std::atomic<bool> ended{false};
        // Stopped once it runs (a stop before the start is the case below).
        std::thread stopper([&] {
            while (!fs::exists(ready) && !ended) std::this_thread::yield();
            stop.request_stop();
        });
        // With sh -c, the first argument after the script becomes $0, which is how the script
        // learns the path of the ready file.
        const auto r = ql::Shell::run("/bin/sh", {"-c", c.script, ready}, stop.get_token());
        ended = true;
        stopper.join();
        EXPECT_TRUE(r.stopped) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
    // A stop asked for before the start ends it at once.
    std::stop_source early;
    early.request_stop();
    EXPECT_TRUE(ql::Shell::run("/bin/sleep", {"600"}, early.get_token()).stopped);
    // A tool that ends by itself is not marked stopped.
    std::stop_source unused;
    const auto r = ql::Shell::run("/bin/sh", {"-c", "echo hi"}, unused.get_token());
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.out, "hi\n");
}
