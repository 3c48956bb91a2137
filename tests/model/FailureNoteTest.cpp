#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "TestEnv.h"
#include "Unprivileged.h"
#include "core/ApiError.h"
#include "core/CenterError.h"
#include "core/TransportError.h"
#include "model/FailureNote.h"

namespace fs = std::filesystem;
using ql::FailureNote;

namespace {

fs::filesystem_error fsError(const char* what, const fs::path& p, int err) {
    return fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

}  // namespace

// The note is a sentence for the person; the library's own text goes to the log.
TEST(FailureNote, LibraryTextsBecomeSentencesAndStayInTheLogDetail) {
    struct Case {
        std::exception_ptr error;
        std::string note;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(fsError("Could not create the lock folder", "/sys/.locks", EPERM)),
         "The Center is not allowed to write to /sys. Check that your account may change it, then try again."},
        {std::make_exception_ptr(fsError("cannot create directories", "/data/Downloads", EACCES)),
         "The Center is not allowed to write to /data/Downloads. Check that your account may change it, then try "
         "again."},
        {std::make_exception_ptr(fsError("copy", "/media/usb/Plug-Ins", EROFS)),
         "/media/usb/Plug-Ins is on a disk that cannot be written to, so nothing was changed."},
        {std::make_exception_ptr(fsError("write", "/d/.staging/x", ENOSPC)),
         "The disk is full. Make some room, then try again."},
        {std::make_exception_ptr(fsError("rename", "/u/VST3/M-Strip.vst3", ENOENT)),
         "/u/VST3/M-Strip.vst3 is not there any more. Rescan, then try again."},
        {std::make_exception_ptr(fsError("mkdir", "/u/file/Downloads", ENOTDIR)),
         "/u/file/Downloads cannot be used: a file stands where a folder should be. Move the file or choose another "
         "folder, then try again."},
        {std::make_exception_ptr(fsError("odd", "/x", EINVAL)),
         "The Center could not change the files on this Mac. Try again; if it keeps failing, save a diagnostics "
         "report in Support."},
        {std::make_exception_ptr(std::system_error(std::error_code(ENOSPC, std::generic_category()), "write")),
         "The disk is full. Make some room, then try again."},
        {std::make_exception_ptr(ql::TransportError(CURLE_COULDNT_CONNECT, "Failed to connect to host port 443")),
         "The Center can't reach Quellon. Check your internet connection and try again."},
        {std::make_exception_ptr(std::bad_alloc()), "This Mac ran out of memory. Quit some apps, then try again."},
        {std::make_exception_ptr(std::runtime_error("[json.exception.parse_error.101] parse error")),
         "Something went wrong. Try again; if it keeps failing, save a diagnostics report in Support."},
        // The Center's and the service's own sentences stand as they are.
        {std::make_exception_ptr(ql::CenterError("M-Strip is not on the download server yet.")),
         "M-Strip is not on the download server yet."},
        {std::make_exception_ptr(ql::ApiError::server()), "Quellon had a problem on its side. Try again in a few minutes."},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            const FailureNote note = FailureNote::of(e);
            EXPECT_EQ(note.note, c.note) << e.what();
            EXPECT_NE(note.detail.find(e.what()), std::string::npos) << note.detail;
            EXPECT_EQ(note.note.find("filesystem error"), std::string::npos);
        }
    }
}

// A folder the user may not write to, as the file system reports it.
TEST(FailureNote, AFolderTheUserMayNotWriteTo) {
    ql::test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ql::test::asUnprivileged([&] {
        try {
            fs::create_directories(dir.path() / "Downloads" / ".locks");
            ADD_FAILURE() << "the folder was made";
        } catch (const fs::filesystem_error& e) {
            const FailureNote note = FailureNote::of(e);
            EXPECT_EQ(note.note, "The Center is not allowed to write to " + (dir.path() / "Downloads").string() +
                                     ". Check that your account may change it, then try again.");
            EXPECT_EQ(note.detail, e.what());
        }
    });
}
