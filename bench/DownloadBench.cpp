// One big download from a loopback server: the Center's resumable download
// against `curl -o` from the same server, in turn (A B A B). Prints the speed
// ratio, the peak memory of a download at two sizes (an eighth and the whole),
// each in a process of its own, and how often progress is reported.
//
//   DownloadBench [--size-mib=1024] [--dir=PATH] [--pairs=N]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/RangeFetch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The file server runs in a child process forked before any thread exists,
// so neither its memory nor its CPU is counted as the client's. It sends the
// file with sendfile(), so it is never what limits either client.
// "/small.bin" is the small file, anything else the big one.
[[noreturn]] void serve(int listener, const std::filesystem::path& big, const std::filesystem::path& small) {
    for (;;) {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) continue;
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        const auto& path = head.rfind("GET /small.bin ", 0) == 0 ? small : big;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        const off_t size = st.st_size;
        off_t from = 0;
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const size_t range = lower.find("\r\nrange: bytes=");
        if (range != std::string::npos) from = std::stoll(head.substr(range + 15));
        std::string reply;
        if (range != std::string::npos && from < size) {
            reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
        } else {
            from = 0;
            reply = "HTTP/1.1 200 OK\r\n";
        }
        reply += "Content-Length: " + std::to_string(size - from) + "\r\nConnection: close\r\n\r\n";
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        off_t offset = from;
        while (offset < size)
            if (::sendfile(c, fd, &offset, static_cast<size_t>(size - offset)) <= 0) break;
        ::close(fd);
        ::shutdown(c, SHUT_WR);
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    }
}

std::string url, smallUrl;
std::filesystem::path part, curlOut;
int64_t fileBytes = 0;
double shortestGap = 1e9;  // seconds between two reports, the last report of a run left out
size_t reports = 0;

// The last report of a run comes when the whole size is reached, whenever that is.
double shortestGapOf(const std::vector<Clock::time_point>& at) {
    double gap = 1e9;
    for (size_t i = 1; i + 1 < at.size(); ++i) gap = std::min(gap, std::chrono::duration<double>(at[i] - at[i - 1]).count());
    return gap;
}

double rangeFetch() {
    std::vector<Clock::time_point> at;
    at.reserve(1 << 16);
    std::error_code ec;
    std::filesystem::remove(part, ec);
    const double t = ql::bench::seconds([&] {
        ql::RangeFetch fetch(part, [&](int64_t, int64_t) {
            if (at.size() < at.capacity()) at.push_back(Clock::now());
        });
        fetch.run(url);
    });
    if (std::filesystem::file_size(part) != static_cast<uintmax_t>(fileBytes)) throw std::runtime_error("short download");
    shortestGap = std::min(shortestGap, shortestGapOf(at));
    reports += at.size();
    return t;
}

double curlO() {
    std::error_code ec;
    std::filesystem::remove(curlOut, ec);
    return ql::bench::seconds([&] {
        if (!ql::bench::runTool({"curl", "-s", "-o", curlOut.string(), url})) throw std::runtime_error("curl failed");
    });
}

// Peak resident memory, in MiB, of a process that does one download of `from`.
double peakOfDownload(const std::string& from) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            ql::RangeFetch fetch(part, [](int64_t, int64_t) {});
            fetch.run(from);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the download in the child failed");
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairsWanted = ql::bench::takePairs(argc, argv, 0);
    const auto options = ql::bench::takeOptions(argc, argv);
    fileBytes = options.sizeMiB << 20;
    const int64_t smallBytes = std::max<int64_t>(1 << 20, fileBytes / 8);
    const auto source = options.dir / ("ql-bench-download-" + std::to_string(options.sizeMiB) + "m.bin");
    const auto smallSource = options.dir / ("ql-bench-download-" + std::to_string(smallBytes >> 20) + "m-small.bin");
    part = options.dir / "ql-bench-download.part";
    curlOut = options.dir / "ql-bench-download.curl";
    ql::bench::makeFile(source, fileBytes);
    ql::bench::makeFile(smallSource, smallBytes);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t server = ::fork();
    if (server == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        serve(listener, source, smallSource);
    }
    ::close(listener);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    url = base + "/file.bin";
    smallUrl = base + "/small.bin";

    int status = 0;
    try {
        // Memory first, each size in a process of its own (forked while this one has no threads yet).
        const double smallPeak = peakOfDownload(smallUrl);
        const double bigPeak = peakOfDownload(url);

        const int pairs = pairsWanted ? pairsWanted : (options.sizeMiB >= 256 ? 3 : 7);
        curlO();  // warm: the file in the page cache for both
        const auto ratios = ql::bench::pairedRatios(pairs, curlO, rangeFetch);
        std::printf("%lld MiB; %zu progress reports in %zu downloads\n", static_cast<long long>(options.sizeMiB),
                    reports, ratios.size());
        ql::bench::printRatio("download speed ratio (curl -o time / Center time)", ratios, 0.9, false);
        std::printf("peak memory of one download: %.1f MiB at %lld MiB, %.1f MiB at %lld MiB\n", smallPeak,
                    static_cast<long long>(smallBytes >> 20), bigPeak, static_cast<long long>(options.sizeMiB));
        ql::bench::printGoal("peak memory growth from an eighth to the whole size (MiB)", bigPeak - smallPeak,
                             "<= 4 (flat)", bigPeak - smallPeak <= 4);
        if (shortestGap < 1e9) {
            // Reports come when more than 80 ms passed by the fetch's clock;
            // the callback reads the clock again a little later, so a gap may
            // look shorter by that much: 1 ms is allowed for it.
            ql::bench::printGoal("shortest gap between progress reports (ms)", shortestGap * 1e3, ">= 79 (80, 1 for the clock)",
                                 shortestGap * 1e3 >= 79);
        } else {
            std::printf("progress reports: too few reports to tell; use a bigger --size-mib\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DownloadBench: %s\n", e.what());
        status = 1;
    }

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::error_code ec;
    for (const auto& p : {source, smallSource, part, curlOut}) std::filesystem::remove(p, ec);
    return status;
}
