/*
 * Checks that reading a file by path gives a status instead of blocking or following something
 * unexpected. A table drives OwnFile::read over regular files, links, fifos and folders, and a
 * second test puts fifos where the session, developer settings, catalogue, server name and log are
 * kept. There each reader must answer as it does when it has no usable file: an empty value, the
 * built-in server or a CenterError. Environment overrides and temporary folders keep the paths
 * away from real data, and a deadline guards the whole second test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/BundledCatalogueSource.h"
#include "core/CatalogueLoader.h"
#include "core/DeveloperConfig.h"
#include "core/Log.h"
#include "core/OwnFile.h"
#include "core/SecretFile.h"
#include "core/ServerProbe.h"
#include "core/SessionStore.h"
#include "support/EndsWithin.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ql::OwnFile::Status;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using ql::test::writeFile;

// The size limit is inclusive: the text is 12 bytes, so a limit of 12 reads it and 11 gives
// unreadable, not a shortened text. The private flag decides about links: the same link is refused
// when private and followed when shared.
TEST(OwnFile, ReadsOnlyARegularFileWithinItsSizeAndNoLinkWhenPrivate) {
    TempDir dir;
    writeFile(dir / "file", "twelve bytes");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("file", dir / "link");
    struct Case {
        const char* name;
        size_t max;
        bool privateFile;
        Status status;
    };
    for (const Case& c : {Case{"file", 12, true, Status::read}, Case{"file", 11, true, Status::unreadable},
                          Case{"missing", 100, true, Status::missing}, Case{"fifo", 100, false, Status::unreadable},
                          Case{"link", 100, true, Status::unreadable}, Case{"link", 100, false, Status::read},
                          Case{".", 100, false, Status::unreadable}}) {
        SCOPED_TRACE(std::string(c.name) + (c.privateFile ? " private" : " shared"));
        const auto got = ql::OwnFile::read(dir / c.name, c.max, c.privateFile);
        EXPECT_EQ(got.status, c.status);
        // Every status but read must come with empty bytes, so a refused file hands out no partial
        // content.
        EXPECT_EQ(got.bytes, c.status == Status::read ? "twelve bytes" : "");
    }
}

// A fifo in the place of any file of the Center's own is no file: reading it
// gives what a missing or damaged file gives, at once.
TEST(OwnFile, AFifoInThePlaceOfTheCentersFilesHangsNothing) {
    // Opening a fifo for reading normally blocks until a writer appears, and none does here. The
    // deadline turns such a hang into a test failure.
    ql::test::endsWithin(10s, [] {
        TempDir dir;
        auto fifo = [&](const fs::path& p) {
            fs::create_directories(p.parent_path());
            // A fatal assertion in a lambda returns from the lambda alone, so the test body would
            // go on after a failed mkfifo.
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
        };
        // The variable must be set before the stores below are built, because their default paths
        // come from it.
        ScopedEnv center("QL_CENTER_DIR", (dir / "center").string());
        fifo(dir / "center/session.json");
        fifo(dir / "center/developer.json");
        EXPECT_EQ(ql::SessionStore().load(), ql::Session());
        EXPECT_TRUE(ql::DeveloperConfig::file().empty());

        fifo(dir / "cache/catalogue.json");
        const ql::CatalogueLoader loader(nullptr, dir / "cache");
        EXPECT_FALSE(loader.saved());

        fifo(dir / "shared/server.txt");
        // Both variables are unset so that a value from the caller's environment cannot answer in
        // place of server.txt.
        ScopedEnv server("QL_CENTER_SERVER", std::nullopt);
        ScopedEnv url("QL_SERVER_URL", std::nullopt);
        EXPECT_EQ(ql::ServerProbe::serverInUse(dir / "shared"), ql::ServerProbe::builtInServer);

        fifo(dir / "catalogue.json");
        EXPECT_THROW(ql::BundledCatalogueSource(dir / "catalogue.json").load(), ql::CenterError);

        // The log: a fifo is neither written to nor read, and neither is a planted link.
        const fs::path log = ql::Log::url();
        // mkfifo fails when the path exists, so an earlier log has to go first.
        fs::remove(log);
        fifo(log);
        ql::Log::write("into a fifo");
        EXPECT_TRUE(ql::Log::tail().empty());
        fs::remove(log);
        writeFile(dir / "elsewhere", "");
        fs::create_symlink(dir / "elsewhere", log);
        ql::Log::write("through a link");
        EXPECT_EQ(ql::test::readFile(dir / "elsewhere"), "");
        EXPECT_TRUE(ql::Log::tail().empty());
        fs::remove(log);
        ql::Log::write("back to normal");
        // Exactly one line shows that neither of the two refused messages was kept and written
        // later.
        ASSERT_EQ(ql::Log::tail().size(), 1u);
    });
}
