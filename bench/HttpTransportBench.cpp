// Whole-body exchange of the transport against the curl tool on the same
// loopback server, and decoding of a large catalogue. Prints the ratios at
// the end; run by hand (build/bench/HttpTransportBench).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Catalogue.h"
#include "core/HttpTransport.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr size_t kPayload = 32 << 20;
constexpr int kProducts = 5000;

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Starts a program; with `quiet`, its output goes nowhere.
pid_t spawn(const std::vector<std::string>& args, bool quiet = false) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("could not start " + args[0]);
    return pid;
}

// Python's standard file server on 127.0.0.1, serving one payload file.
class FileServer {
public:
    FileServer() {
        folder_ = fs::temp_directory_path() / ("qlbench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::mt19937_64 rng(7);
        std::string data(kPayload, '\0');
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(folder_ / "payload.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        port_ = freePort();
        pid_ = spawn({"python3", "-I", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder_.string(),
                      std::to_string(port_)},
                     /*quiet=*/true);
        for (int i = 0; i < 500 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~FileServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/payload.bin"; }

private:
    fs::path folder_;
    int port_ = 0;
    pid_t pid_ = 0;
};

FileServer& server() {
    static FileServer s;
    return s;
}

void BM_TransportExchange(benchmark::State& state) {
    ql::HttpRequest request;
    request.url = server().url();
    const ql::HttpTransport transport;
    for (auto _ : state) {
        const ql::HttpResponse r = transport.exchange(request);
        if (r.body.size() != kPayload) state.SkipWithError("short body");
        benchmark::DoNotOptimize(r.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_TransportExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransportStream(benchmark::State& state) {
    ql::HttpRequest request;
    request.url = server().url();
    const ql::HttpTransport transport;
    ql::HttpTransport::Handlers discard;
    size_t got = 0;
    discard.onChunk = [&](std::string_view piece) {
        got += piece.size();
        return true;
    };
    for (auto _ : state) {
        got = 0;
        transport.stream(request, discard);
        if (got != kPayload) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_TransportStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool(benchmark::State& state) {
    const std::string url = server().url();
    for (auto _ : state) {
        const pid_t pid = spawn({"curl", "-s", "-o", "/dev/null", url});
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
}
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string largeCatalogue() {
    ql::Catalogue c;
    for (int i = 0; i < kProducts; ++i) {
        ql::Product p;
        p.id = "product-" + std::to_string(i);
        p.name = "Product " + std::to_string(i);
        p.category = "Dynamics";
        p.kind = "flg";
        p.price = 49;
        p.tagline = "A tagline long enough to look like one.";
        p.description = std::string(400, 'd');
        p.bullets = {"One", "Two", "Three"};
        p.presets = "120 presets";
        p.latest = "1.2.3";
        p.sizeMB = 12;
        p.bundleId = "com.quellon.product-" + std::to_string(i);
        p.bundleName = p.name;
        p.licence = "paid";
        p.minMacOS = "12.0";
        p.platforms = {"macOS"};
        p.formats = {ql::Format::vst3, ql::Format::au, ql::Format::app};
        for (const char* f : {"vst3", "au", "app"})
            p.artifacts.emplace(f, ql::Artifact{"cdn", p.id + ".zip", "zip", std::string(64, 'a'), 1234567,
                                                7654321, p.bundleName, std::nullopt});
        c.products.push_back(std::move(p));
    }
    return c.toJson().dump();
}

void BM_CatalogueDecode(benchmark::State& state) {
    static const std::string text = largeCatalogue();
    for (auto _ : state) {
        ql::Catalogue c = ql::Catalogue::decode(text);
        benchmark::DoNotOptimize(c.products.data());
    }
    state.counters["catalogues_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogueDecode)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so that main can print ratios.
class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const auto& s = recorder.seconds;
    auto find = [&](const std::string& prefix) -> double {
        for (const auto& [name, t] : s)
            if (name.rfind(prefix, 0) == 0) return t;
        return 0;
    };
    const double exchange = find("BM_TransportExchange"), stream = find("BM_TransportStream"),
                 curl = find("BM_CurlTool"), decode = find("BM_CatalogueDecode");
    // The exchange holds the whole body in memory; the curl tool writes to /dev/null.
    if (exchange > 0 && curl > 0)
        std::printf("transport whole-body exchange / curl tool, time ratio: %.2f (goal: at most 1.50)\n", exchange / curl);
    if (stream > 0 && curl > 0)
        std::printf("transport stream / curl tool, time ratio: %.2f (goal: at most 1.10)\n", stream / curl);
    if (decode > 0)
        std::printf("catalogue decode of %d products: %.1f per second (goal: at least 5)\n", kProducts, 1.0 / decode);
    benchmark::Shutdown();
    return 0;
}
