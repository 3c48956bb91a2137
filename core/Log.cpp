/*
 * Appends masked, time-stamped lines to a log file and reads its end back. write prepares the line
 * first, then holds one process-wide mutex while it creates the folder, rotates an oversized file
 * and appends, so threads of this process do not interleave. tail gives an empty list when the
 * file cannot be read or is not valid UTF-8.
 */
#include "core/Log.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "core/IsoDate.h"
#include "core/OwnFile.h"
#include "core/UserFolders.h"
#include "core/Utf8.h"

namespace fs = std::filesystem;

namespace ql::Log {

namespace {

constexpr uintmax_t kRotateAbove = 2'000'000;
constexpr size_t kMinSecret = 16;
// Far above what rotation lets the file grow to.
constexpr size_t kMaxTailRead = 64 * 1024 * 1024;

// A function-local static is built at first use, so logging during another file's static
// initialisation still finds a ready mutex.
std::mutex& lock() {
    static std::mutex m;
    return m;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` must already be lower case, since only the text is folded. `at` must not exceed
// text.size(), or the unsigned subtraction would wrap.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(text[at + i]) != word[i]) return false;
    return true;
}

// Characters of an HTTP bearer token (token68), without its trailing "=".
bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

// Length of the prefix whose value gets masked ("bearer " or "token" and its
// separators), or 0 when none starts at `at`.
size_t secretPrefix(std::string_view text, size_t at) {
    if (startsWithNoCase(text, at, "bearer ")) return 7;
    if (startsWithNoCase(text, at, "token")) {
        size_t i = at + 5;
        while (i < text.size() && (text[i] == '"' || text[i] == '=' || text[i] == ':' || text[i] == ' ')) ++i;
        // At least one separator is required, so "tokens" is no match, while `token": "` gives 5 +
        // 4 = 9.
        if (i > at + 5) return i - at;
    }
    return 0;
}

}  // namespace

const fs::path& url() {
    static const fs::path path = [] {
        if (const char* env = UserFolders::nonEmptyEnv("QL_CENTER_LOG")) return fs::path(env);
        return UserFolders::home() / "Library/Logs/Quellon/Center.log";
    }();
    return path;
}

// Center.log becomes Center.1.log.
fs::path rotatedUrl() {
    fs::path p = url();
    p.replace_extension("1.log");
    return p;
}

std::string redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t prefix = secretPrefix(text, i);
        if (prefix > 0) {
            size_t end = i + prefix;
            while (end < text.size() && isTokenChar(text[end])) ++end;
            // Values under 16 characters stay readable, so prose such as "token expired" survives.
            // Scanning then resumes one character on, not after the value: in "token bearer ..."
            // the word "bearer" is too short to mask, but its own prefix is still found.
            if (end - (i + prefix) >= kMinSecret) {
                while (end < text.size() && text[end] == '=') ++end;
                // The prefix is copied from the input, which keeps its spelling and separators:
                // "Bearer " stays "Bearer ".
                out.append(text.substr(i, prefix));
                out += "<hidden>";
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

void write(std::string_view message) {
    const std::string line = IsoDate::format(std::chrono::system_clock::now()) + "  " + oneLine(redact(message)) + "\n";
    const fs::path& path = url();

    std::lock_guard guard(lock());
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    struct stat st {};
    // lstat looks at a link itself, so a link is never rotated. A file of exactly 2,000,000 bytes
    // stays; one byte more moves it aside before this line is appended.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > kRotateAbove) {
        const fs::path old = rotatedUrl();
        // Errors here are ignored: if the rename fails, the line simply goes to the existing file.
        fs::remove(old, ec);
        fs::rename(path, old, ec);
    }
    // A link planted in the log's place is not followed, a fifo there is not
    // waited on, and a tool started meanwhile never inherits the log.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return;
    // Checked again on the open descriptor, because the name may have come to mean something else
    // since lstat.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string_view rest = line;
        while (!rest.empty()) {
            // One call may take only part of the line, so the rest is offered again. Any error but
            // an interruption drops what remains without telling the caller.
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<size_t>(n));
        }
    }
    ::close(fd);
}

std::vector<std::string> tail(size_t count) {
    const OwnFile::Contents file = OwnFile::read(url(), kMaxTailRead, /*privateFile=*/true);
    if (!file.ok()) return {};
    const std::string& text = file.bytes;
    // Valid UTF-8, NUL included: zeros left by a crash must not hide every line.
    if (toValidUtf8(text) != text) return {};

    std::vector<std::string> lines;
    size_t start = 0;
    // With "a\n" the second round starts at 2, the size, finds an empty piece, skips it and moves
    // to 3, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

}  // namespace ql::Log
