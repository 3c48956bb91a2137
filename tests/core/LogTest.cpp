/*
 * Checks how ql::Log writes, rotates and reads back its file, and how it masks tokens. The LogTest
 * fixture points QL_CENTER_LOG into a temporary folder before it first asks for the log's path,
 * and removes the current and the rotated file before each test. Its tests then write lines or
 * whole files and compare the raw text or the result of tail(). The LogRedact tests work on
 * strings alone, and LogUrl looks at the default path in child processes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include "TestEnv.h"
#include "core/Log.h"

namespace fs = std::filesystem;
using ql::test::readFile;
using ql::test::writeFile;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test process gets a log of its own, decided before first use.
        static ql::test::TempDir dir;
        // A static initialiser runs once, in the first SetUp of the process. It comes after dir,
        // whose path it needs, and before the calls to url() below, which would otherwise settle
        // on another place.
        static const bool pinned = [] {
            setenv("QL_CENTER_LOG", (dir / "nested/logs/Center.log").c_str(), 1);
            return true;
        }();
        (void)pinned;
        fs::remove(ql::Log::url());
        fs::remove(ql::Log::rotatedUrl());
    }
};

}  // namespace

TEST_F(LogTest, FirstWriteCreatesFolderAndOneLine) {
    fs::remove_all(ql::Log::url().parent_path());
    ql::Log::write("catalogue live");
    const std::string text = readFile(ql::Log::url());
    // 2026-03-01T09:15:02Z + two spaces + message + line feed
    ASSERT_EQ(text.size(), 20 + 2 + 14 + 1);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], 'T');
    EXPECT_EQ(text[19], 'Z');
    // The stamp takes 20 characters, so substr(20) is the separator and the message. Later tests
    // cut their lines the same way.
    EXPECT_EQ(text.substr(20), "  catalogue live\n");
}

TEST_F(LogTest, RotatesOnlyAboveTwoMillionBytes) {
    writeFile(ql::Log::url(), std::string(2'000'000, 'a'));
    ql::Log::write("one");
    // The size is checked before the line is added: at exactly 2,000,000 bytes nothing rotates and
    // the file grows by 20 + 2 + 3 + 1 to 2,000,026.
    EXPECT_GT(fs::file_size(ql::Log::url()), 2'000'000u);
    EXPECT_FALSE(fs::exists(ql::Log::rotatedUrl()));

    writeFile(ql::Log::rotatedUrl(), "older\n");
    writeFile(ql::Log::url(), std::string(2'000'001, 'b'));
    ql::Log::write("two");
    // The full file has replaced the older rotated one, and "two" went into a new file. tail()
    // reads only that new file, so it finds one line.
    EXPECT_EQ(fs::file_size(ql::Log::rotatedUrl()), 2'000'001u);
    const auto lines = ql::Log::tail(10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(20), "  two");
}

TEST_F(LogTest, RotatedNameReplacesTheExtension) {
    EXPECT_EQ(ql::Log::rotatedUrl().filename(), "Center.1.log");
    EXPECT_EQ(ql::Log::rotatedUrl().parent_path(), ql::Log::url().parent_path());
}

// The log's place is decided once per process, so it is looked at in a fresh one.
TEST(LogUrl, WithoutAHomeVariableTheAccountsHomeIsUsed) {
    // In this style the child runs the test program afresh, so no earlier test has settled the
    // log's path in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    const fs::path expected = fs::path(pw->pw_dir) / "Library/Logs/Quellon/Center.log";
    // The cast gives both entries the same type; a bare nullptr beside "" would not compile in
    // this list.
    for (const char* home : {"", static_cast<const char*>(nullptr)}) {
        // The child reports through its exit code, 0 for the expected path. The path it prints to
        // stderr appears in the message if the check fails.
        EXPECT_EXIT(
            {
                if (home)
                    setenv("HOME", home, 1);
                else
                    unsetenv("HOME");
                unsetenv("QL_CENTER_LOG");
                std::cerr << ql::Log::url().string();
                std::exit(ql::Log::url() == expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (home ? "HOME empty" : "HOME unset");
    }
}

TEST(LogRedact, MasksTokensAndKeepsTheRest) {
    const std::string twenty = "abcdefghijABCDEFGHIJ";
    // The rows set the shortest length that is masked: 15 characters stay and 16 are hidden. Dots
    // count as part of a token, so "short.butlongerafterthedot" is hidden although "short" alone
    // would not be.
    struct Row {
        std::string in, out;
    } rows[] = {
        {"Authorization: Bearer " + twenty, "Authorization: Bearer <hidden>"},
        {"Authorization: Bearer abcdefghijklmno", "Authorization: Bearer abcdefghijklmno"},  // 15
        {"TOKEN: 1234567890123456", "TOKEN: <hidden>"},
        {"token" + twenty, "token" + twenty},  // no separator
        {"{\"refresh_token\": \"" + twenty + "\"}", "{\"refresh_token\": \"<hidden>\"}"},
        {"GET /x?access_token=" + twenty + "&a=1", "GET /x?access_token=<hidden>&a=1"},
        // a signed token with dots and base64 padding is hidden whole
        {"bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-_~+/x==; next",
         "bearer <hidden>; next"},
        {"bearer short.butlongerafterthedot", "bearer <hidden>"},
        {"bearer tiny", "bearer tiny"},
        {"no secrets here", "no secrets here"},
        {"multi\nline bearer " + twenty + "\n", "multi\nline bearer <hidden>\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(ql::Log::redact(r.in), r.out) << r.in;
}

TEST(LogRedact, LongTokenDoesNotExhaustTheStack) {
    // Some std::regex implementations recurse for each character matched, and a token of this
    // length would use up their stack.
    const std::string token(200'000, 'x');
    EXPECT_EQ(ql::Log::redact("bearer " + token + " end"), "bearer <hidden> end");
}

TEST_F(LogTest, WrittenLinesAreMaskedAndCannotForgeLines) {
    ql::Log::write("sign-in token=\"" + std::string(32, 'Z') + "\"");
    ql::Log::write("evil\n2026-01-01T00:00:00Z  forged\x01");
    const std::string text = readFile(ql::Log::url());
    EXPECT_EQ(text.find(std::string(32, 'Z')), std::string::npos);
    const auto lines = ql::Log::tail(10);
    // The line feed inside the second message is written as a backslash and an n, so the false
    // time stamp stays in the middle of a line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(20), "  sign-in token=\"<hidden>\"");
    EXPECT_EQ(lines[1].substr(20), "  evil\\n2026-01-01T00:00:00Z  forged\\x01");
}

TEST_F(LogTest, InvalidUtf8DoesNotPoisonTheTail) {
    ql::Log::write("bad \xC0\xAF bytes");
    const auto lines = ql::Log::tail(1);
    ASSERT_EQ(lines.size(), 1u);
    // Each of the two invalid bytes becomes U+FFFD, which is EF BF BD in UTF-8. This has to happen
    // on writing, because tail() returns nothing for a file with invalid bytes.
    EXPECT_EQ(lines[0].substr(20), "  bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

TEST_F(LogTest, TailSkipsBlankLinesAndCounts) {
    writeFile(ql::Log::url(), "a\n\nb\n\nc\n");
    EXPECT_TRUE(ql::Log::tail(0).empty());
    EXPECT_EQ(ql::Log::tail(5), (std::vector<std::string>{"a", "b", "c"}));
    // The last two lines that are not blank, oldest first.
    EXPECT_EQ(ql::Log::tail(2), (std::vector<std::string>{"b", "c"}));
    writeFile(ql::Log::url(), "ok\n\xFF\n");
    // One invalid byte hides the whole file, the good line "ok" included.
    EXPECT_TRUE(ql::Log::tail(5).empty());
    // A NUL byte is valid UTF-8 (a crash can leave zeros at the end of a file): the lines stay readable.
    writeFile(ql::Log::url(), std::string("a\n\0\0\nb\n", 7));
    EXPECT_EQ(ql::Log::tail(5), (std::vector<std::string>{"a", std::string(2, '\0'), "b"}));
    fs::remove(ql::Log::url());
    EXPECT_TRUE(ql::Log::tail(5).empty());
}

TEST_F(LogTest, ConcurrentWritersNeverInterleave) {
    constexpr int threads = 8, each = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < each; ++i) ql::Log::write("writer " + std::to_string(t) + " line " + std::string(50, 'x'));
        });
    // Every writer must be done before the file is read, or the count below would fall short.
    for (auto& th : pool) th.join();
    const auto lines = ql::Log::tail(100000);
    // 8 * 200 = 1600 lines of 87 bytes make about 139,000 bytes, well under the rotation limit, so
    // no line has moved to the rotated file.
    ASSERT_EQ(lines.size(), size_t(threads * each));
    for (const auto& l : lines) {
        EXPECT_EQ(l.substr(20, 9), "  writer ");
        EXPECT_EQ(l.substr(l.size() - 50), std::string(50, 'x'));
    }
}
