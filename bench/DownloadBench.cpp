// One big download from a loopback server: the Center's resumable download
// against `curl -o` from the same server. Prints the speed ratio, the growth
// of peak memory during the downloads and how often progress is reported.
//
//   DownloadBench [--size-mib=1024] [--dir=PATH] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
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
[[noreturn]] void serve(int listener, const std::filesystem::path& path) {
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

struct Timing {
    double seconds = 0;
    int runs = 0;
    double mean() const { return runs ? seconds / runs : 0; }
};

Timing ours, curl;
std::string url;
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

void BM_RangeFetch(benchmark::State& state) {
    std::vector<Clock::time_point> at;
    at.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove(part, ec);
        at.clear();
        state.ResumeTiming();
        const auto start = Clock::now();
        ql::RangeFetch fetch(part, [&](int64_t, int64_t) {
            if (at.size() < at.capacity()) at.push_back(Clock::now());
        });
        fetch.run(url);
        ours.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++ours.runs;
        shortestGap = std::min(shortestGap, shortestGapOf(at));
        reports += at.size();
    }
    if (std::filesystem::file_size(part) != static_cast<uintmax_t>(fileBytes)) state.SkipWithError("short download");
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_CurlO(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove(curlOut, ec);
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!ql::bench::runTool({"curl", "-s", "-o", curlOut.string(), url})) state.SkipWithError("curl failed");
        curl.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++curl.runs;
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ql::bench::takeOptions(argc, argv);
    fileBytes = options.sizeMiB << 20;
    const auto source = options.dir / ("ql-bench-download-" + std::to_string(options.sizeMiB) + "m.bin");
    part = options.dir / "ql-bench-download.part";
    curlOut = options.dir / "ql-bench-download.curl";
    ql::bench::makeFile(source, fileBytes);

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
        serve(listener, source);
    }
    ::close(listener);
    url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/file.bin";

    const int iterations = options.sizeMiB >= 256 ? 3 : 10;
    benchmark::RegisterBenchmark("RangeFetch", BM_RangeFetch)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("curl -o", BM_CurlO)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const double rssBefore = ql::bench::peakRssMiB();
    benchmark::RunSpecifiedBenchmarks();
    const double rssGrowth = ql::bench::peakRssMiB() - rssBefore;
    benchmark::Shutdown();

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    std::error_code ec;
    for (const auto& p : {source, part, curlOut}) std::filesystem::remove(p, ec);
    if (!ours.runs || !curl.runs) return 0;

    const double ratio = curl.mean() / ours.mean();
    std::printf("\n%lld MiB, %.0f MB/s (Center) vs %.0f MB/s (curl); %zu progress reports in %d downloads\n",
                static_cast<long long>(options.sizeMiB), fileBytes / ours.mean() / 1e6, fileBytes / curl.mean() / 1e6,
                reports, ours.runs);
    ql::bench::printGoal("download speed ratio (curl time / Center time)", ratio, ">= 0.9", ratio >= 0.9);
    ql::bench::printGoal("peak memory growth while downloading (MiB)", rssGrowth, "<= 16 (flat)", rssGrowth <= 16);
    if (shortestGap < 1e9) {
        const double rate = 1.0 / shortestGap;
        ql::bench::printGoal("progress reports a second (at the shortest gap)", rate, "<= 12.5", rate <= 12.5);
    } else {
        std::printf("progress reports a second: too few reports to tell; use a bigger --size-mib\n");
    }
    return 0;
}
