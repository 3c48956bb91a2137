// SHA-256 of one big file: the Center's hashing against `openssl dgst -sha256`
// on the same file, warm in the page cache. Prints the speed ratio.
//
//   HashingBench [--size-mib=1024] [--dir=PATH] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "engine/Hashing.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double seconds = 0;
    int runs = 0;
    double mean() const { return runs ? seconds / runs : 0; }
};

Timing ours, openssl;
std::filesystem::path file;
int64_t fileBytes = 0;

void BM_HashingSha256(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ql::Hashing::sha256(file));
        ours.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++ours.runs;
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_OpensslDgst(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!ql::bench::runTool({"openssl", "dgst", "-sha256", file.string()})) state.SkipWithError("openssl failed");
        openssl.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++openssl.runs;
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ql::bench::takeOptions(argc, argv);
    fileBytes = options.sizeMiB << 20;
    file = options.dir / ("ql-bench-hash-" + std::to_string(options.sizeMiB) + "m.bin");
    ql::bench::makeFile(file, fileBytes);

    // Same digest as the baseline, and the file warm in the page cache for both.
    std::string reference;
    ql::bench::runTool({"openssl", "dgst", "-sha256", "-r", file.string()}, &reference);
    const std::string digest = ql::Hashing::sha256(file);
    if (reference.compare(0, 64, digest) != 0) {
        std::fprintf(stderr, "digest differs from openssl: %s vs %s\n", digest.c_str(), reference.c_str());
        return 1;
    }

    const int iterations = options.sizeMiB >= 256 ? 3 : 10;
    benchmark::RegisterBenchmark("Hashing::sha256", BM_HashingSha256)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("openssl dgst -sha256", BM_OpensslDgst)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (!ours.runs || !openssl.runs) return 0;
    const double ratio = openssl.mean() / ours.mean();
    std::printf("\n%lld MiB, %.0f MB/s (Center) vs %.0f MB/s (openssl)\n", static_cast<long long>(options.sizeMiB),
                fileBytes / ours.mean() / 1e6, fileBytes / openssl.mean() / 1e6);
    ql::bench::printGoal("sha256 speed ratio (openssl time / Center time)", ratio, ">= 0.9", ratio >= 0.9);
    return 0;
}
