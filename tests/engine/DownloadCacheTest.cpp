#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "core/CenterError.h"
#include "core/Log.h"
#include "engine/DownloadCache.h"
#include "engine/Hashing.h"
#include "support/TestEnv.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;
using ql::Artifact;
using ql::CenterError;
using ql::DownloadCache;
using ql::test::readFile;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

std::string oneShotSha256(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

Artifact artifactFor(const std::string& file, const std::string& contents) {
    Artifact a;
    a.root = "cdn";
    a.file = file;
    a.type = "zip";
    a.sha256 = oneShotSha256(contents);
    a.bytes = static_cast<int64_t>(contents.size());
    a.bundle = "X.vst3";
    return a;
}

const std::string kDamaged =
    "The download of Plug.zip was damaged on the way (its checksum did not match), so nothing was installed. "
    "Try again; it starts over.";

}  // namespace

// --- Hashing -----------------------------------------------------------------

TEST(Hashing, KnownDigestsInLowerCaseHex) {
    TempDir dir;
    struct Case {
        std::string contents;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& c : cases) {
        writeFile(dir / "f", c.contents);
        EXPECT_EQ(ql::Hashing::sha256(dir / "f"), c.digest);
    }
}

TEST(Hashing, FilesAcrossBlockBoundariesMatchAOneShotDigest) {
    TempDir dir;
    // The last two are read ahead on a second thread.
    for (size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1, (size_t(3) << 20) + 17, size_t(8) << 20,
                        (size_t(9) << 20) + 4097}) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
        writeFile(dir / "big", data);
        EXPECT_EQ(ql::Hashing::sha256(dir / "big"), oneShotSha256(data)) << size;
    }
}

TEST(Hashing, MissingOrUnreadableFilesThrowTheFileSystemError) {
    TempDir dir;
    try {
        ql::Hashing::sha256(dir / "absent");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(e.path1(), dir / "absent");
    }
    fs::create_directories(dir / "folder");
    try {
        ql::Hashing::sha256(dir / "folder");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::is_a_directory);
    }
}

// --- Names -------------------------------------------------------------------

TEST(DownloadCacheNames, PrefixKeepsTheCatalogueLetterCase) {
    TempDir dir;
    DownloadCache cache(dir.path());
    Artifact a = artifactFor("Plug 1.0.zip", "x");
    a.sha256 = upper(a.sha256);
    EXPECT_EQ(cache.final(a), dir / (a.sha256.substr(0, 12) + "-Plug 1.0.zip"));
    EXPECT_EQ(cache.part(a), dir / (a.sha256.substr(0, 12) + "-Plug 1.0.zip.part"));
    EXPECT_NE(cache.final(a), dir / (oneShotSha256("x").substr(0, 12) + "-Plug 1.0.zip"));
}

TEST(DownloadCacheNames, AFolderWrittenWithATrailingSlashGivesTheSameNames) {
    TempDir dir;
    const Artifact a = artifactFor("Plug.zip", "x");
    EXPECT_EQ(DownloadCache(dir.path().string() + "/").final(a), DownloadCache(dir.path()).final(a));
}

TEST(DownloadCacheNames, FileNamesThatAreNotOnePlainNameNeverBecomePaths) {
    TempDir dir;
    DownloadCache cache(dir / "cache");
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../escape.zip", "a/b.zip", "/etc/passwd",
                                                          std::string("a\0b", 3)}) {
        Artifact a = artifactFor("x", "x");
        a.file = bad;
        EXPECT_THROW(cache.final(a), CenterError) << bad;
        EXPECT_THROW(cache.part(a), CenterError) << bad;
        EXPECT_THROW(cache.cached(a), CenterError) << bad;
        EXPECT_THROW(cache.seal(a), CenterError) << bad;
    }
}

TEST(DownloadCacheNames, ChecksumsMustBe64HexDigits) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const std::string good = artifactFor("p.zip", "x").sha256;
    for (const std::string& bad : {std::string(""), std::string("abc"), good.substr(0, 63), good + "0",
                                  std::string("../../../../") + good.substr(12), std::string(64, 'g')}) {
        Artifact a = artifactFor("p.zip", "x");
        a.sha256 = bad;
        try {
            cache.final(a);
            ADD_FAILURE() << bad;
        } catch (const CenterError& e) {
            EXPECT_EQ(e.message,
                      "The catalogue gives a checksum that the Center cannot use, so nothing was downloaded. "
                      "Check for updates, then try again.");
        }
    }
}

TEST(DownloadCacheNames, InsideRefusesNamesThatLeaveTheFolder) {
    TempDir dir;
    EXPECT_EQ(DownloadCache::inside(dir.path(), "a.zip"), dir / "a.zip");
    EXPECT_EQ(DownloadCache::inside(dir.path(), "..a.zip"), dir / "..a.zip");
    EXPECT_THROW(DownloadCache::inside(dir.path(), ".."), CenterError);
    EXPECT_THROW(DownloadCache::inside(dir.path(), "x/../../y"), CenterError);
}

// --- cached and seal ---------------------------------------------------------

TEST(DownloadCacheCached, MissingIntactAndAlteredFinalFiles) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "the real bytes");
    EXPECT_EQ(cache.cached(a), std::nullopt);

    writeFile(cache.final(a), "the real bytes");
    EXPECT_EQ(cache.cached(a), cache.final(a));

    writeFile(cache.final(a), "the real bytez");
    EXPECT_EQ(cache.cached(a), std::nullopt);
    EXPECT_FALSE(fs::exists(cache.final(a)));
}

TEST(DownloadCacheCached, UpperCaseCatalogueChecksumMatchesTheLowerCaseHash) {
    TempDir dir;
    DownloadCache cache(dir.path());
    Artifact a = artifactFor("Plug.zip", "bytes");
    a.sha256 = upper(a.sha256);
    writeFile(cache.part(a), "bytes");
    EXPECT_EQ(cache.seal(a), cache.final(a));
    EXPECT_EQ(cache.cached(a), cache.final(a));
}

TEST(DownloadCacheCached, AFileThatCannotBeReadIsAnErrorAndIsKept) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "bytes");
    // A folder in the final file's place reads as an I/O error, whoever runs the test.
    fs::create_directories(cache.final(a) / "inner");
    try {
        cache.cached(a);
        FAIL() << "no error";
    } catch (const CenterError& e) {
        EXPECT_EQ(e.message,
                  "Reading Plug.zip from the download cache failed. Try again; if it keeps failing, clear the "
                  "download cache.");
    }
    EXPECT_TRUE(fs::exists(cache.final(a) / "inner"));
}

TEST(DownloadCacheCached, AFileWithoutReadPermissionIsAnErrorAndIsKept) {
    // Root reads any file: the case runs as a user.
    ql::test::asUnprivileged([] {
        TempDir dir;
        DownloadCache cache(dir.path());
        const Artifact a = artifactFor("Plug.zip", "bytes");
        writeFile(cache.final(a), "bytes");
        fs::permissions(cache.final(a), fs::perms::none);
        EXPECT_THROW(cache.cached(a), CenterError);
        fs::permissions(cache.final(a), fs::perms::owner_read);
        EXPECT_EQ(cache.cached(a), cache.final(a));
    });
}

TEST(DownloadCacheSeal, GoodPartReplacesAnOlderFinalFile) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "new bytes");
    writeFile(cache.final(a), "old stale bytes");
    writeFile(cache.part(a), "new bytes");
    EXPECT_EQ(cache.seal(a), cache.final(a));
    EXPECT_EQ(readFile(cache.final(a)), "new bytes");
    EXPECT_FALSE(fs::exists(cache.part(a)));
}

TEST(DownloadCacheSeal, WrongPartIsDeletedLoggedAndReportedOlderFinalStays) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "expected");
    writeFile(cache.final(a), "an older final file");
    writeFile(cache.part(a), "damaged");
    try {
        cache.seal(a);
        FAIL() << "no error";
    } catch (const CenterError& e) {
        EXPECT_EQ(e.message, kDamaged);
    }
    EXPECT_FALSE(fs::exists(cache.part(a)));
    EXPECT_EQ(readFile(cache.final(a)), "an older final file");

    const std::string line = "checksum mismatch Plug.zip: expected " + a.sha256.substr(0, 12) + " got " +
                             oneShotSha256("damaged").substr(0, 12);
    const auto tail = ql::Log::tail(20);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [&](const std::string& l) { return l.ends_with(line); }))
        << line;
}

TEST(DownloadCacheSeal, MissingPartThrowsTheFileErrorAndDeletesNothing) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "expected");
    writeFile(cache.final(a), "expected");
    EXPECT_THROW(cache.seal(a), fs::filesystem_error);
    EXPECT_EQ(readFile(cache.final(a)), "expected");
}

TEST(DownloadCacheSeal, AFailedMoveIsThrownAndThePartStays) {
    TempDir dir;
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "expected");
    fs::create_directories(cache.final(a) / "not empty");
    writeFile(cache.part(a), "expected");
    EXPECT_THROW(cache.seal(a), fs::filesystem_error);
    EXPECT_EQ(readFile(cache.part(a)), "expected");
}

// --- bytes and clear ---------------------------------------------------------

namespace {

// A download folder the user also keeps their own things in.
struct SharedFolder {
    TempDir dir;
    DownloadCache cache{dir.path()};
    Artifact a = artifactFor("Plug.zip", "0123456789");
    Artifact b = artifactFor("Other.pkg", "abcde");

    SharedFolder() {
        writeFile(cache.final(a), "0123456789");                 // 10
        writeFile(cache.part(b), "abc");                          // 3
        writeFile(dir / ".local" / "Other.pkg", "ab");            // 2
        writeFile(dir / ".staging" / "job-1" / "x" / "f", "1234"); // 4
        writeFile(dir / "holiday.jpg", std::string(1000, 'j'));
        writeFile(dir / "Projects" / "song.als", std::string(500, 's'));
        writeFile(dir / "0123456789ab", "no hyphen");
        writeFile(dir / "notes-abcdef012345.txt", "prefix in the wrong place");
        writeFile(dir / "0123456789ab-folder" / "kept.txt", "a folder with a cache-like name");
        writeFile(dir / ".config" / "app" / "settings", "the user's own hidden folder");
    }
};

}  // namespace

TEST(DownloadCacheBytes, MissingFolderAndEmptyFilesCountZero) {
    TempDir dir;
    EXPECT_EQ(DownloadCache(dir / "missing").bytes(), 0);
    DownloadCache cache(dir.path());
    const Artifact a = artifactFor("Plug.zip", "");
    writeFile(cache.final(a), "");
    writeFile(cache.part(a), "");
    writeFile(dir / ".staging" / "job" / "empty", "");
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(DownloadCacheBytes, CountsTheCacheOwnEntriesOnly) {
    SharedFolder f;
    EXPECT_EQ(f.cache.bytes(), 10 + 3 + 2 + 4);
}

TEST(DownloadCacheClear, DeletesTheCacheEntriesButNotStagingNorTheUserFiles) {
    SharedFolder f;
    f.cache.clear();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(f.dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".config", ".staging", "0123456789ab", "0123456789ab-folder",
                                              "Projects", "holiday.jpg", "notes-abcdef012345.txt"}));
    EXPECT_EQ(readFile(f.dir / ".staging" / "job-1" / "x" / "f"), "1234");
    EXPECT_EQ(readFile(f.dir / "0123456789ab-folder" / "kept.txt"), "a folder with a cache-like name");
    EXPECT_EQ(f.cache.bytes(), 4);
}

TEST(DownloadCacheClear, AHomeFolderLocalIsNotTheCacheWorkFolder) {
    TempDir dir;
    DownloadCache cache(dir.path());
    writeFile(dir / ".local" / "share" / "app" / "data.db", "the user's data");
    EXPECT_EQ(cache.bytes(), 0);
    cache.clear();
    EXPECT_EQ(readFile(dir / ".local" / "share" / "app" / "data.db"), "the user's data");
}

TEST(DownloadCacheClear, MissingFolderIsNoError) {
    TempDir dir;
    DownloadCache(dir / "missing").clear();
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
