#include "platform/DirectRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "core/CenterError.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "core/Uuid.h"

namespace ql {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p, int err) {
    throw std::filesystem::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// A fresh file only this user can read, made with O_EXCL so nothing that
// was put there first is ever reused.
void writeNew(const std::filesystem::path& file, const std::string& text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create the script file", file, errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(file.c_str());
            fail("cannot write the script file", file, err);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(file.c_str());
        fail("cannot write the script file", file, err);
    }
}

}  // namespace

// No prompt waits here, and a script stopped half-way would leave half a change.
void DirectRunner::run(const std::string& script, const std::string& /*reason*/, Purpose /*purpose*/,
                       std::stop_token /*stop*/) const {
    auto file = std::filesystem::temp_directory_path() / ("qlcenter-direct-" + Uuid::make() + ".sh");
    writeNew(file, script);
    Shell::Result r = Shell::run(ToolPaths::path(ToolPaths::sh), {file.string()});
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (r.status != 0) throw CenterError("The all-users step failed: " + Shell::trimmed(r.out));
}

}  // namespace ql
