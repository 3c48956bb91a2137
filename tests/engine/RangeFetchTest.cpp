/*
 * Runs RangeFetch against small local servers and checks three things: the bytes in the part file,
 * the requests sent, and the error the caller gets. Most tests put a part file in a temporary
 * folder, let a scripted reply answer the fetch, and compare the file afterwards. The size of the
 * part decides the Range that is asked for, so tests that fetch twice rely on what the first fetch
 * left on disk. Progress goes through Reports, which keeps the numbers with their times.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/ApiError.h"
#include "core/AppInfo.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "engine/RangeFetch.h"
#include "support/EngineServer.h"
#include "support/TestEnv.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ql::ApiError;
using ql::CenterError;
using ql::RangeFetch;
using ql::test::EngineServer;
using ql::test::readFile;
using ql::test::TempDir;
using ql::test::writeFile;
using Clock = std::chrono::steady_clock;

namespace {

std::string bytesOf(size_t size, unsigned seed = 1) { return ql::test::seededBytes(size, seed); }

// Compared whole with the message of the error, so a change of wording in RangeFetch has to be
// made here too.
const std::string kCannotContinue =
    "The download server could not continue where the download stopped. Try again; it starts over.";
const std::string kStoppedEarly =
    "The download stopped early. What arrived is kept: try again and it continues where it stopped.";

struct Report {
    int64_t have;
    int64_t total;
    // Taken when the callback runs, so that the spacing between reports can be measured.
    Clock::time_point at;
};

// Collects what a fetch reports.
struct Reports {
    std::vector<Report> all;
    // The returned function holds a pointer to this object, so the Reports must outlive the fetch
    // and must not be moved meanwhile.
    RangeFetch::Progress callback() {
        return [this](int64_t have, int64_t total) { all.push_back({have, total, Clock::now()}); };
    }
};

// A file server that answers Range requests as a well-behaved server does.
EngineServer::Reply serveRange(const EngineServer::Request& r, const std::string& file) {
    EngineServer::Reply reply;
    const auto range = r.header("Range");
    if (!range) {
        reply.body = file;
        return reply;
    }
    // Skips the six characters of "bytes=", and stoul stops at the dash: "bytes=1000-" gives 1000.
    // With a file of 5000 bytes the answer is then "bytes 1000-4999/5000" and 4000 bytes of body.
    const size_t from = std::stoul(range->substr(6));
    // A start equal to the size is refused as well, which is the case of a part that is already
    // complete.
    if (from >= file.size()) {
        reply.status = 416;
        reply.headers = {{"Content-Range", "bytes */" + std::to_string(file.size())},
                         {"Content-Type", "application/json"}};
        reply.body = R"({"ok": false, "code": "range_not_satisfiable", "error": "The download is already complete."})";
        return reply;
    }
    reply.status = 206;
    reply.headers = {{"Content-Range",
                      "bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" +
                          std::to_string(file.size())}};
    reply.body = file.substr(from);
    return reply;
}

using ql::test::messageOf;

}  // namespace

TEST(RangeFetch, FirstDownloadAsksForNoRangeAndEndsWithTheWholeSize) {
    const std::string file = bytesOf(300'000);
    EngineServer server([&](const auto& r) { return serveRange(r, file); });
    TempDir dir;
    Reports reports;
    // The folder "sub" does not exist yet: the fetch has to create it.
    RangeFetch fetch(dir / "sub" / "f.part", reports.callback());
    fetch.run(server.base() + "/f.zip");

    EXPECT_EQ(readFile(dir / "sub" / "f.part"), file);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // With no part on disk there is nothing to continue, so the header must be missing altogether
    // and not be "bytes=0-".
    EXPECT_FALSE(requests[0].header("Range"));
    EXPECT_EQ(requests[0].header("User-Agent"), "Quellon Center/" + ql::AppInfo::version() + " (Mac)");
    ASSERT_FALSE(reports.all.empty());
    EXPECT_EQ(reports.all.back().have, 300'000);
    EXPECT_EQ(reports.all.back().total, 300'000);
}

TEST(RangeFetch, ReportsAreSpacedByMoreThan80msAndNeverGoBack) {
    const std::string file = bytesOf(800'000);
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.body = file;
        // 800,000 bytes in pieces of 8192 make 98 pieces, and 98 pauses of 4 ms take 392 ms. That
        // leaves room for several spaced reports, of which the test asks for three.
        reply.piece = 8192;
        reply.pause = std::chrono::milliseconds(4);  // about 400 ms in all
        return reply;
    });
    TempDir dir;
    Reports reports;
    RangeFetch(dir / "f.part", reports.callback()).run(server.base() + "/f");
    ASSERT_GE(reports.all.size(), 3u);
    for (size_t i = 1; i < reports.all.size(); ++i) {
        EXPECT_GE(reports.all[i].have, reports.all[i - 1].have);
        // The last report is left out of the spacing check: it has to tell the final size even
        // when it follows right after another.
        if (i + 1 < reports.all.size()) {
            EXPECT_GT(reports.all[i].at - reports.all[i - 1].at, RangeFetch::kReportEvery) << i;
        }
    }
    EXPECT_EQ(reports.all.back().have, 800'000);
}

TEST(RangeFetch, ResumeAsksFromThePartSizeAndAppends) {
    const std::string file = bytesOf(5000);
    EngineServer server([&](const auto& r) { return serveRange(r, file); });
    TempDir dir;
    writeFile(dir / "f.part", file.substr(0, 1000));
    Reports reports;
    RangeFetch(dir / "f.part", reports.callback()).run(server.base() + "/f");
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=1000-");
    EXPECT_EQ(readFile(dir / "f.part"), file);
    ASSERT_FALSE(reports.all.empty());
    EXPECT_EQ(reports.all.back().have, 5000);
    EXPECT_EQ(reports.all.back().total, 5000);
    // Progress counts the bytes already on disk, so no report may start below the 1000 of the
    // part.
    for (const auto& r : reports.all) EXPECT_GE(r.have, 1000);
}

TEST(RangeFetch, ContentRangeWithoutTotalUsesTheLength) {
    const std::string file = bytesOf(5000);
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.status = 206;
        // The star means the server does not say the whole size. It is worked out from the part
        // and the body length: 1000 + 4000 = 5000.
        reply.headers = {{"Content-Range", "bytes 1000-4999/*"}};
        reply.body = file.substr(1000);
        return reply;
    });
    TempDir dir;
    writeFile(dir / "f.part", file.substr(0, 1000));
    Reports reports;
    RangeFetch(dir / "f.part", reports.callback()).run(server.base() + "/f");
    EXPECT_EQ(readFile(dir / "f.part"), file);
    EXPECT_EQ(reports.all.back().total, 5000);
}

// The part holds 1000 bytes in each row, so only an answer that starts at offset 1000 may be
// appended. A start at 900 would write 100 bytes twice. The part is deleted along with the error,
// so that the next try starts from zero as the sentence promises.
TEST(RangeFetch, ARangeThatDoesNotContinueThePartDeletesIt) {
    struct Case {
        const char* name;
        // No value means that the answer carries no Content-Range header at all.
        std::optional<std::string> contentRange;
        // Whether the server sends a Content-Length, the other source of the whole size.
        bool length = true;
    };
    const std::vector<Case> cases = {
        {"another offset", "bytes 900-4999/5000"},
        {"missing", std::nullopt},
        {"unreadable", "bytes abc-def/ghi"},
        {"only a total", "bytes */5000"},
        // Without any whole size, a cut could not be told from the end.
        {"no total and no length", "bytes 1000-4999/*", false},
        // The part holds more than the whole file: it belongs to another file.
        {"total below the part", "bytes 1000-1199/500"},
    };
    const std::string file = bytesOf(5000);
    for (const auto& c : cases) {
        EngineServer server([&](const auto&) {
            EngineServer::Reply reply;
            reply.status = 206;
            if (c.contentRange) reply.headers = {{"Content-Range", *c.contentRange}};
            reply.contentLength = c.length;
            // The body would continue the part correctly in each row, so it is the headers alone
            // that cause the refusal.
            reply.body = file.substr(1000);
            return reply;
        });
        TempDir dir;
        writeFile(dir / "f.part", file.substr(0, 1000));
        EXPECT_EQ(messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); }), kCannotContinue)
            << c.name;
        EXPECT_FALSE(fs::exists(dir / "f.part")) << c.name;
    }
}

TEST(RangeFetch, AServerThatIgnoresTheRangeRestartsFromZeroWithoutGoingBack) {
    const std::string file = bytesOf(600'000);
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.body = file;
        reply.piece = 8192;
        reply.pause = std::chrono::milliseconds(1);
        return reply;
    });
    TempDir dir;
    // Filled with 'x' so that any old byte left in the file would show up in the comparison.
    writeFile(dir / "f.part", std::string(200'000, 'x'));
    Reports reports;
    RangeFetch(dir / "f.part", reports.callback()).run(server.base() + "/f");
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=200000-");
    EXPECT_EQ(readFile(dir / "f.part"), file);
    ASSERT_FALSE(reports.all.empty());
    // The new transfer starts at byte 0, but the progress already stood at 200,000. It must not
    // drop below that while the first bytes come in again.
    for (const auto& r : reports.all) EXPECT_GE(r.have, 200'000);
    EXPECT_EQ(reports.all.back().have, 600'000);
}

TEST(RangeFetch, A416ToAResumeLeavesThePartAsItIs) {
    const std::string file = bytesOf(5000);
    EngineServer server([&](const auto& r) { return serveRange(r, file); });
    TempDir dir;
    // The part is the complete file, so the fetch asks from 5000 and gets a 416. Here that means
    // there is nothing left to fetch, and run() returns without an error.
    writeFile(dir / "f.part", file);
    RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f");
    EXPECT_EQ(readFile(dir / "f.part"), file);
}

// Without a part no range was asked for, so a 416 cannot mean that the download is complete. It
// has to surface with the code the server gave.
TEST(RangeFetch, A416ToAFirstRequestIsTheServerError) {
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.status = 416;
        reply.body = R"({"ok": false, "code": "range_not_satisfiable", "error": "Nothing to send."})";
        return reply;
    });
    TempDir dir;
    try {
        RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f");
        FAIL() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code, "range_not_satisfiable");
        EXPECT_EQ(e.status, 416);
    }
}

TEST(RangeFetch, OtherStatusesBecomeTheServiceErrorAndLeaveThePart) {
    struct Case {
        int status;
        std::string body;
        // Only its code and message are compared below; the status in it is not.
        ApiError expected;
    };
    const std::vector<Case> cases = {
        {410, R"({"ok": false, "code": "link_expired", "error": "This download link has expired."})",
         ApiError("link_expired", "This download link has expired.", 410)},
        {404, "not json", ApiError::notOnline()},
        {503, "", ApiError::server()},
        // The check accepts it, but it is no download.
        {202, R"({"ok": true})", ApiError::odd(202)},
        // Only about the first 64 KiB of a body is kept, so this one no longer reads as JSON.
        {500, R"({"ok": false, "code": "big", "error": ")" + std::string(200'000, 'e') + "\"}", ApiError::server()},
    };
    for (const auto& c : cases) {
        EngineServer server([&](const auto&) {
            EngineServer::Reply reply;
            reply.status = c.status;
            reply.body = c.body;
            return reply;
        });
        TempDir dir;
        // Four bytes on disk make each of these requests a resume. An error body must neither
        // replace them nor be appended to them.
        writeFile(dir / "f.part", "kept");
        try {
            RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f");
            // Notes the failure and goes on, so that one bad row does not hide the others.
            ADD_FAILURE() << c.status << " gave no error";
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code, c.expected.code) << c.status;
            EXPECT_EQ(e.message, c.expected.message) << c.status;
        }
        EXPECT_EQ(readFile(dir / "f.part"), "kept") << c.status;
    }
}

TEST(RangeFetch, ADroppedConnectionKeepsWhatArrivedAndANewFetchResumes) {
    const std::string file = bytesOf(400'000);
    // Atomic because the handler may run on another thread than the test.
    std::atomic<int> tries{0};
    EngineServer server([&](const auto& r) {
        auto reply = serveRange(r, file);
        // The old value is compared, so only the first answer is cut: 200,000 of 400,000 bytes
        // arrive and the second request gets the rest.
        if (tries++ == 0) reply.cutAfter = 200'000;
        return reply;
    });
    TempDir dir;
    const std::string message = messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); });
    // Said for a person; the network library's own words go to the log.
    EXPECT_EQ(message, "The download stopped (the connection was cut). What arrived is kept: try again and it "
                       "continues where it stopped.");
    EXPECT_EQ(fs::file_size(dir / "f.part"), 200'000u);
    // The log line must hold the byte count together with the library's number and text, since the
    // sentence for the user leaves those out.
    const auto tail = ql::Log::tail(20);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](const std::string& l) {
        return l.find("download stopped at 200000 bytes: 18 transfer closed with 200000 bytes remaining to read") !=
               std::string::npos;
    })) << (tail.empty() ? "" : tail.back());

    RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f");
    EXPECT_EQ(server.requests().at(1).header("Range"), "bytes=200000-");
    EXPECT_EQ(readFile(dir / "f.part"), file);
}

TEST(RangeFetch, AServerThatIsNotThereIsSaidInWordsAndTheLogKeepsTheLibrarysText) {
    std::string base;
    {
        // Lives just long enough to lend its address. After the block the server is destroyed, and
        // the fetch finds nobody there.
        EngineServer gone([](const auto&) { return EngineServer::Reply{}; });
        base = gone.base();
    }
    TempDir dir;
    const std::string message = messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(base + "/f"); });
    EXPECT_EQ(message, "The download stopped (the download server could not be reached; check your internet "
                       "connection). What arrived is kept: try again and it continues where it stopped.");
    const auto tail = ql::Log::tail(5);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](const std::string& l) {
        // Only the number is compared, not the library's wording after it.
        return l.find("download stopped at 0 bytes: 7 ") != std::string::npos;
    })) << (tail.empty() ? "" : tail.back());
}

TEST(RangeFetch, ABodyShorterThanTheTotalStopsEarlyAndKeepsThePart) {
    const std::string file = bytesOf(5000);
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.status = 206;
        // The answer is complete in itself: 1000 to 2999 is 2000 bytes, and 2000 bytes come. Only
        // the total of 5000 shows that the file is unfinished, with 3000 bytes on disk.
        reply.headers = {{"Content-Range", "bytes 1000-2999/5000"}};
        reply.body = file.substr(1000, 2000);
        return reply;
    });
    TempDir dir;
    writeFile(dir / "f.part", file.substr(0, 1000));
    EXPECT_EQ(messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); }), kStoppedEarly);
    EXPECT_EQ(readFile(dir / "f.part"), file.substr(0, 3000));
}

TEST(RangeFetch, UnknownLengthSucceedsWithWhatArrived) {
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        // With no announced length, the end of the connection is the only sign of the end, so
        // whatever arrived counts as the whole file.
        reply.contentLength = false;
        reply.body = "everything the server had";
        return reply;
    });
    TempDir dir;
    Reports reports;
    RangeFetch(dir / "f.part", reports.callback()).run(server.base() + "/f");
    EXPECT_EQ(readFile(dir / "f.part"), "everything the server had");
    ASSERT_FALSE(reports.all.empty());
    // -1 is how a progress report says that the total is unknown.
    EXPECT_EQ(reports.all.back().total, -1);
}

TEST(RangeFetch, CancelKeepsWhatArrivedAndTheNextFetchResumes) {
    const std::string file = bytesOf(500'000);
    std::atomic<int> tries{0};
    // The server holds the rest of the first answer, so the cancel lands mid-transfer.
    EngineServer server([&](const auto& r) {
        auto reply = serveRange(r, file);
        if (tries++ == 0) reply.holdAfter = 100'000;
        return reply;
    });
    TempDir dir;
    std::stop_source stop;
    // An exception that left the thread's function would end the whole program, so it is carried
    // over and examined on the test's thread.
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f", stop.get_token());
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    // Waits until exactly the bytes before the hold are on disk, so the stop comes while the
    // transfer is under way. The error_code form is needed because the file may not exist yet at
    // the first look.
    ASSERT_TRUE(ql::test::waitUntil([&] {
        std::error_code ec;
        return fs::file_size(dir / "f.part", ec) == 100'000u;
    }));
    stop.request_stop();
    // The join has to come before thrown is read, since the worker writes it without a lock.
    worker.join();
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), ql::Cancelled);
    EXPECT_EQ(fs::file_size(dir / "f.part"), 100'000u);
    server.release();

    RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f");
    EXPECT_EQ(server.requests().at(1).header("Range"), "bytes=100000-");
    EXPECT_EQ(readFile(dir / "f.part"), file);
}

TEST(RangeFetch, AStopBeforeTheStartSendsNothing) {
    EngineServer server([&](const auto&) { return EngineServer::Reply{}; });
    TempDir dir;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f", stop.get_token()), ql::Cancelled);
    EXPECT_TRUE(server.requests().empty());
    // The stop has to be noticed before the part is created as well as before the request is sent.
    EXPECT_FALSE(fs::exists(dir / "f.part"));
}

TEST(RangeFetch, AFullDiskIsReported) {
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.body = bytesOf(100'000);
        return reply;
    });
    TempDir dir;
    // A disk that fills after 50,000 bytes: the file-size limit of a child process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Past this size a write fails with an error. That holds because SIGXFSZ is ignored above;
        // by default the signal would end the child before it could report anything.
        const rlimit limit{50'000, 50'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child answers through its exit code alone. _exit skips destructors and exit
        // handlers, so the child neither removes the parent's temporary folder nor runs the
        // remaining tests.
        const std::string message = messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); });
        ::_exit(message == "Writing the download failed. Is the disk full?" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED comes first because the exit code means something only if the child was not ended
    // by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // What fitted stays on disk: 50,000 of the 100,000 bytes sent.
    EXPECT_EQ(fs::file_size(dir / "f.part"), 50'000u);
}

// Only a plain file of this user's is written into: whatever else stands at
// the part's place is refused at once, never followed, waited on or emptied.
TEST(RangeFetch, SomethingElseAtThePartIsRefused) {
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.body = "data";
        return reply;
    });
    struct Case {
        const char* what;
        // Puts the obstacle at the part's path. The second path is a file outside it that must
        // keep its content.
        std::function<void(const fs::path& part, const fs::path& outside)> plant;
    } cases[] = {
        {"a folder", [](const fs::path& part, const fs::path&) { fs::create_directories(part); }},
        {"a link to a file", [](const fs::path& part, const fs::path& outside) { fs::create_symlink(outside, part); }},
        {"a dangling link", [](const fs::path& part, const fs::path& outside) {
             fs::create_symlink(outside.parent_path() / "nothing", part);
         }},
        {"a fifo", [](const fs::path& part, const fs::path&) { ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "outside", "keep");
        c.plant(dir / "f.part", dir / "outside");
        EXPECT_EQ(messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); }),
                  "Something that is not a download of the Center is in the way at " + (dir / "f.part").string() +
                      ". Move it away, then try again.");
        EXPECT_EQ(readFile(dir / "outside"), "keep");
        // This is the target of the dangling link: opening the part through the link could have
        // created it.
        EXPECT_FALSE(fs::exists(dir / "nothing"));
    }
    // Another user's file, in a folder of ours.
    if (::geteuid() == 0) {
        TempDir dir;
        writeFile(dir / "f.part", "theirs");
        // Giving a file to another user takes root, which is why this part runs for root alone.
        // Root can also write to any file whatever its mode, so the refusal has to come from
        // looking at the owner.
        ASSERT_EQ(::chown((dir / "f.part").c_str(), ql::test::kNobody, ql::test::kNobody), 0);
        EXPECT_THAT(messageOf([&] { RangeFetch(dir / "f.part", nullptr).run(server.base() + "/f"); }),
                    ::testing::StartsWith("Something that is not a download of the Center is in the way"));
        EXPECT_EQ(readFile(dir / "f.part"), "theirs");
    }
}

// Where the download cannot go, the sentence says what happened and where.
TEST(RangeFetch, AFolderThatCannotBeMadeOrWrittenIsNamed) {
    EngineServer server([&](const auto&) {
        EngineServer::Reply reply;
        reply.body = "data";
        return reply;
    });
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The outer folder was opened to everyone just above, so the unprivileged user can reach this
    // one. The inner folder is made before either is locked.
    const fs::path locked = dir / "locked";
    fs::create_directories(locked / "Downloads");
    ::chmod((locked / "Downloads").c_str(), 0555);
    ::chmod(locked.c_str(), 0555);
    // Root is not held back by mode 0555, so the fetches run without privileges to meet a real
    // refusal.
    ql::test::asUnprivileged([&] {
        EXPECT_EQ(messageOf([&] { RangeFetch(locked / "Downloads/f.part", nullptr).run(server.base() + "/f"); }),
                  "Could not write the download into " + (locked / "Downloads").string() + " (permission denied).");
        // "New" does not exist and its parent is locked, so this fails when making the folder; the
        // case above fails when making the file.
        EXPECT_EQ(messageOf([&] { RangeFetch(locked / "New/f.part", nullptr).run(server.base() + "/f"); }),
                  "Could not create the folder " + (locked / "New").string() + " for the download (permission denied).");
    });
    EXPECT_FALSE(fs::exists(locked / "Downloads/f.part"));
}

TEST(RangeFetch, APlainHttpAddressElsewhereIsRefusedBeforeAnythingIsSent) {
    TempDir dir;
    const std::string message =
        messageOf([&] { RangeFetch(dir / "f.part", nullptr).run("http://downloads.example.com/f.zip"); });
    // This sentence offers no resuming, unlike the one for a cut connection: the same address
    // would be refused each time.
    EXPECT_EQ(message, "The download stopped (the Center speaks only https, and plain http only to this computer).");
}

TEST(RangeFetch, RedirectsAreFollowedOnlyToAddressesTheCenterUses) {
    const std::string file = bytesOf(10'000);
    EngineServer target([&](const auto& r) { return serveRange(r, file); });
    EngineServer server([&](const EngineServer::Request& r) {
        EngineServer::Reply reply;
        reply.status = 302;
        // "/elsewhere" leads to a plain http address on another host, and any other path to the
        // second local server, where plain http is allowed.
        reply.headers = {{"Location", r.target == "/elsewhere" ? std::string("http://downloads.example.com/f.zip")
                                                               : target.base() + "/f.zip"}};
        return reply;
    });
    TempDir dir;
    RangeFetch(dir / "f.part", nullptr).run(server.base() + "/here");
    EXPECT_EQ(readFile(dir / "f.part"), file);

    const std::string message =
        messageOf([&] { RangeFetch(dir / "g.part", nullptr).run(server.base() + "/elsewhere"); });
    // The Center's own words, and no advice to try again: it would be refused again.
    EXPECT_EQ(message, "The download stopped (the server redirected to an address the Center does not use).");
    // Refused before any body came: nothing is left behind.
    EXPECT_FALSE(fs::exists(dir / "g.part"));
}

TEST(RangeFetch, AnErrorInTheProgressCallbackEndsTheTransferAndReachesTheCaller) {
    const std::string file = bytesOf(100'000);
    EngineServer server([&](const auto& r) { return serveRange(r, file); });
    TempDir dir;
    // Throws at the first report, in the middle of the transfer. The error has to come out of
    // run() with its type intact, not as a message about a stopped download.
    RangeFetch fetch(dir / "f.part", [](int64_t, int64_t) { throw std::runtime_error("observer failed"); });
    EXPECT_THROW(fetch.run(server.base() + "/f"), std::runtime_error);
}

// A body that goes on past the most the file may hold is not the file: the
// transfer stops there, whatever the server announces, and the part goes.
TEST(RangeFetch, ABodyLargerThanAllowedStopsAtOnceAndDeletesThePart) {
    const std::string file = bytesOf(1'000);
    // Begins with the right 1,000 bytes, so nothing but the length shows that the body is not the
    // file.
    const std::string endless = file + bytesOf(8 << 20, 2);
    struct Case {
        const char* what;
        size_t heldBefore;
        bool announced;
    };
    // In the resume row 600 bytes are on disk, so 400 more may arrive before the limit of 1,000 is
    // passed. No Content-Length is sent there, but the Content-Range still names a total of
    // 8,389,608.
    for (const Case& c : {Case{"no length", 0, false}, Case{"a length", 0, true}, Case{"a resume", 600, false}}) {
        SCOPED_TRACE(c.what);
        EngineServer server([&](const EngineServer::Request& r) {
            EngineServer::Reply reply = serveRange(r, endless);
            reply.contentLength = c.announced;
            return reply;
        });
        TempDir dir;
        if (c.heldBefore) writeFile(dir / "f.part", file.substr(0, c.heldBefore));
        Reports reports;
        // The third argument is the most bytes the whole file may hold, counting those already in
        // the part.
        EXPECT_THROW(RangeFetch(dir / "f.part", reports.callback(), 1'000).run(server.base() + "/f"),
                     RangeFetch::TooLarge);
        EXPECT_FALSE(fs::exists(dir / "f.part"));
        // A report above the limit would mean that bytes past it had been counted before the stop.
        for (const Report& r : reports.all) EXPECT_LE(r.have, 1'000);
    }
    // Up to the limit exactly is a whole file.
    EngineServer exact([&](const EngineServer::Request& r) { return serveRange(r, file); });
    TempDir dir;
    RangeFetch(dir / "f.part", nullptr, 1'000).run(exact.base() + "/f");
    EXPECT_EQ(readFile(dir / "f.part"), file);
}
