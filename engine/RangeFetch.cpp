#include "engine/RangeFetch.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/ApiError.h"
#include "core/AppInfo.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/HttpRequest.h"
#include "core/Log.h"
#include "core/TransportError.h"
#include "core/Utf8.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// Internal codes kept in place of an HTTP status.
constexpr long kCannotContinue = -206;
constexpr long kWriteFailed = -1;
constexpr long kTooLarge = -2;

constexpr std::string_view kWriteFailure = "Writing the download failed. Is the disk full?";

// The numbers of a Content-Range value, in order: "bytes 1000-4999/5000" gives 1000, 4999, 5000.
std::vector<int64_t> rangeNumbers(std::string text) {
    for (size_t at; (at = text.find("bytes ")) != std::string::npos;) text.erase(at, 6);
    std::vector<int64_t> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("-/", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view piece(text.data() + start, end - start);
        int64_t value = 0;
        if (!piece.empty()) {
            const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (ec == std::errc() && ptr == piece.data() + piece.size()) numbers.push_back(value);
        }
        start = end + 1;
    }
    return numbers;
}

// What went wrong on the way, in words for the person; the library's own
// text goes to the log.
std::string whatStopped(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "the download server stopped answering";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the download server could not be found; check your internet connection";
    case CURLE_COULDNT_CONNECT:
        return "the download server could not be reached; check your internet connection";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return "the connection was cut";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return "the secure connection to the download server failed";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_TOO_MANY_REDIRECTS:
        return "the download server gave an answer the Center did not understand";
    default:
        return "the connection failed";
    }
}

// The system's reason in a sentence's middle: "permission denied".
std::string reasonOf(int error) {
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string folderOf(const fs::path& part) {
    return part.has_parent_path() ? part.parent_path().string() : fs::current_path().string();
}

[[noreturn]] void inTheWay(const fs::path& part) {
    throw CenterError("Something that is not a download of the Center is in the way at " + part.string() +
                      ". Move it away, then try again.");
}

// Opened without following a link and without waiting on a fifo; only a
// plain file of this user's is written into. -1 when there is none yet.
int openPart(const fs::path& part, bool create) {
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (create) flags |= O_CREAT | O_EXCL;
    int fd;
    do {
        fd = ::open(part.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) return -1;
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT)
            throw CenterError("Could not write the download into " + folderOf(part) + " (" + reasonOf(error) + ").");
        inTheWay(part);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        inTheWay(part);
    }
    return fd;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

RangeFetch::RangeFetch(fs::path part, Progress progress) : part_(std::move(part)), progress_(std::move(progress)) {}

RangeFetch::RangeFetch(fs::path part, Progress progress, int64_t maxBytes)
    : part_(std::move(part)), progress_(std::move(progress)), maxBytes_(maxBytes) {}

RangeFetch::~RangeFetch() { closeHandle(); }

void RangeFetch::makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw CenterError("Could not create the folder " + folder.string() + " for the download (" +
                              reasonOf(ec.value()) + ").");
}

HttpConfig RangeFetch::config() {
    HttpConfig c = HttpConfig::qlEphemeral();
    c.requestTimeout = std::chrono::seconds(30);
    c.resourceTimeout = std::chrono::hours(6);
    return c;
}

void RangeFetch::run(const std::string& url, std::stop_token stop) {
    if (ran_) throw std::logic_error("RangeFetch::run is called once per instance");
    ran_ = true;

    if (part_.has_parent_path()) makeFolder(part_.parent_path());
    std::error_code ec;
    // A new part is made only when a body comes, so a refused answer leaves nothing behind.
    handle_ = openPart(part_, false);
    if (handle_ >= 0) {
        struct stat st {};
        have_ = ::fstat(handle_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }
    startHave_ = have_;
    if (maxBytes_ >= 0 && have_ > maxBytes_) {
        closeHandle();
        fs::remove(part_, ec);
        throw TooLarge();
    }

    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.timeout = std::chrono::seconds(60);
    request.redirects = HttpRequest::Redirects::any;
    request.headers.set("User-Agent", "Quellon Center/" + AppInfo::version() + " (Mac)");
    if (have_ >= 1) request.headers.set("Range", "bytes=" + std::to_string(have_) + "-");

    if (stop.stop_requested()) closeHandle();
    throwIfStopped(stop);

    const HttpTransport transport(config());
    const HttpTransport::Handlers handlers{
        [this](const HttpTransport::Head& head) { return onHead(head); },
        [this](std::string_view data) { return onChunk(data); },
    };
    HttpTransport::End end = HttpTransport::End::completed;
    std::exception_ptr transferError;
    try {
        end = transport.stream(request, handlers, stop);
    } catch (...) {
        transferError = std::current_exception();
    }
    closeHandle();

    if (callbackError_) std::rethrow_exception(callbackError_);
    if (status_ == kCannotContinue) {
        fs::remove(part_, ec);
        throw CenterError("The download server could not continue where the download stopped. Try again; it starts over.");
    }
    if (status_ == kTooLarge) {
        Log::write("download larger than announced: stopped at " + std::to_string(have_) + " bytes of " +
                   std::to_string(maxBytes_));
        fs::remove(part_, ec);
        throw TooLarge();
    }
    if (status_ == kWriteFailed)
        throw CenterError(isStrictUtf8(errorBody_) ? errorBody_ : std::string("Writing failed."));
    // The part already holds everything the server has; the checksum decides.
    if (status_ == 416 && startHave_ >= 1 && end == HttpTransport::End::stoppedByHandler) return;

    if (transferError) {
        try {
            std::rethrow_exception(transferError);
        } catch (const TransportError& e) {
            Log::write("download stopped at " + std::to_string(have_) + " bytes: " + std::to_string(static_cast<int>(e.code)) +
                       " " + e.description);
            // An address the Center refuses stays refused: no retry can help, and the
            // sentence is the Center's own, not a network library's to lower-case.
            if (e.code == CURLE_UNSUPPORTED_PROTOCOL) throw CenterError("The download stopped (" + e.description + ").");
            throw CenterError("The download stopped (" + whatStopped(e.code) +
                              "). What arrived is kept: try again and it continues where it stopped.");
        }
    }

    if (status_ == 200 || status_ == 206) {
        if (total_ < 1 || have_ >= total_) return;
        throw CenterError("The download stopped early. What arrived is kept: try again and it continues where it stopped.");
    }

    std::optional<nlohmann::json> reply;
    try {
        nlohmann::json parsed = nlohmann::json::parse(errorBody_);
        if (parsed.is_object()) reply = std::move(parsed);
    } catch (const nlohmann::json::exception&) {
    }
    ApiClient::check(status_, reply, HttpHeaders());
    throw ApiError::odd(status_);
}

bool RangeFetch::onHead(const HttpTransport::Head& head) {
    try {
        status_ = head.status;
        if (status_ == 200) {
            // The whole file comes, whatever the part held: start it again from byte 0,
            // but keep progress where it stood until the new bytes pass it.
            floor_ = startHave_;
            have_ = 0;
            total_ = head.expectedLength;
            return openHandle(true);
        }
        if (status_ == 206) {
            const auto numbers = rangeNumbers(head.headers.get("Content-Range").value_or(""));
            if (numbers.empty() || numbers.front() != have_) {
                status_ = kCannotContinue;
                return false;
            }
            if (numbers.size() == 3)
                total_ = numbers[2];
            else
                total_ = head.expectedLength >= 0 ? have_ + head.expectedLength : -1;
            // Without a whole size the end cannot be told from a cut, and a whole size
            // below what is held means the part belongs to another file.
            if (total_ < 1 || total_ < have_) {
                status_ = kCannotContinue;
                return false;
            }
            return openHandle(false);
        }
        // Everything was there already; an empty part asked for no range, so a 416 then is an error like any other.
        if (status_ == 416 && startHave_ >= 1) return false;
        return true;
    } catch (...) {
        callbackError_ = std::current_exception();
        return false;
    }
}

bool RangeFetch::openHandle(bool truncate) {
    if (handle_ < 0) handle_ = openPart(part_, true);
    // Truncating an empty file is skipped: on some file systems a truncation
    // to zero makes the close start writing the whole file back at once.
    if (handle_ >= 0 && truncate && startHave_ > 0 && ::ftruncate(handle_, 0) != 0) closeHandle();
    if (handle_ < 0 || ::lseek(handle_, 0, SEEK_END) < 0) {
        // Nothing could be stored: say so now rather than load a file that is thrown away.
        closeHandle();
        status_ = kWriteFailed;
        errorBody_ = kWriteFailure;
        return false;
    }
    return true;
}

void RangeFetch::closeHandle() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

bool RangeFetch::onChunk(std::string_view data) {
    try {
        if (status_ == 200 || status_ == 206) {
            if (maxBytes_ >= 0 && have_ + static_cast<int64_t>(data.size()) > maxBytes_) {
                status_ = kTooLarge;
                return false;
            }
            if (!writeAll(handle_, data)) {
                status_ = kWriteFailed;
                errorBody_ = kWriteFailure;
                return false;
            }
            have_ += static_cast<int64_t>(data.size());
            report();
            return true;
        }
        if (errorBody_.size() <= kErrorBodyLimit) errorBody_.append(data);
        return true;
    } catch (...) {
        callbackError_ = std::current_exception();
        return false;
    }
}

void RangeFetch::report() {
    const bool whole = have_ == total_;
    const auto now = std::chrono::steady_clock::now();
    if (!whole && lastReport_ && now - *lastReport_ <= kReportEvery) return;
    if (!whole && have_ < floor_) return;
    lastReport_ = now;
    if (progress_) progress_(have_, total_);
}

}  // namespace ql
