#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/HttpConfig.h"
#include "core/HttpTransport.h"

namespace ql {

// Loads one URL into one part file and continues an interrupted download
// where it stopped, asking for the rest with a Range request. Knows nothing
// of checksums: the caller proves and renames the part file afterwards.
//
// One instance serves one run(); a retry makes a new instance over the same
// part file, which then resumes from the file's size. Every callback of the
// transfer runs on the thread that called run(), so the state needs no lock.
class RangeFetch {
public:
    // Told (bytes held, expected whole size or -1) at most every 80 ms, and
    // once more when the whole size is reached. Never told less than the part
    // file held when the run started, so a restart from byte 0 does not move
    // a progress bar backwards.
    using Progress = std::function<void(int64_t have, int64_t total)>;

    RangeFetch(std::filesystem::path part, Progress progress);
    // With the most bytes the whole file may have: a body that would make the
    // part file larger ends the transfer, deletes the part and throws TooLarge.
    RangeFetch(std::filesystem::path part, Progress progress, int64_t maxBytes);

    struct TooLarge : std::exception {
        const char* what() const noexcept override { return "the download is larger than announced"; }
    };
    RangeFetch(const RangeFetch&) = delete;
    RangeFetch& operator=(const RangeFetch&) = delete;
    ~RangeFetch();

    // Returns when the part file is complete; throws CenterError, ApiError or
    // Cancelled otherwise (the part file keeps what arrived, unless the
    // server could not continue it). Only a plain file of this user's is
    // written into: a link, a fifo or another user's file at the part's place
    // is refused, and a new part is made only once a body arrives.
    void run(const std::string& url, std::stop_token stop = {});

    // Makes a download's folder, with any missing parents; throws CenterError
    // with a sentence that names the folder.
    static void makeFolder(const std::filesystem::path& folder);

    // The transport's limits for downloads: 30 s without data, 6 hours in all.
    static HttpConfig config();

    static constexpr std::chrono::milliseconds kReportEvery{80};
    static constexpr size_t kErrorBodyLimit = 65'535;

private:
    bool onHead(const HttpTransport::Head& head);
    bool onChunk(std::string_view data);
    bool openHandle(bool truncate);
    void closeHandle();
    void report();

    std::filesystem::path part_;
    Progress progress_;
    int handle_ = -1;
    int64_t have_ = 0;
    int64_t total_ = -1;
    int64_t maxBytes_ = -1;
    long status_ = 0;
    std::string errorBody_;
    int64_t startHave_ = 0;
    int64_t floor_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    std::exception_ptr callbackError_;
    bool ran_ = false;
};

}  // namespace ql
