// SHA-256 of one big file, warm in the page cache: the Center's hashing
// against the machine's own limit (`openssl speed -evp sha256` at 16 KiB
// blocks, no file at all) and against `openssl dgst -sha256` of the same
// file, each pair run in turn.
//
//   HashingBench [--size-mib=1024] [--dir=PATH]

#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "engine/Hashing.h"

namespace {

// Bytes a second of `openssl speed` at 16 KiB blocks; 0 when it cannot be run.
double opensslSpeed() {
    std::string out;
    if (!ql::bench::runTool({"openssl", "speed", "-evp", "sha256", "-bytes", "16384", "-seconds", "1", "-mr"}, &out))
        return 0;
    const size_t at = out.find("+F:");
    if (at == std::string::npos) return 0;
    const size_t colon = out.rfind(':', out.find('\n', at));
    return colon == std::string::npos ? 0 : std::stod(out.substr(colon + 1));
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ql::bench::takeOptions(argc, argv);
    const int64_t fileBytes = options.sizeMiB << 20;
    const std::filesystem::path file = options.dir / ("ql-bench-hash-" + std::to_string(options.sizeMiB) + "m.bin");
    ql::bench::makeFile(file, fileBytes);

    // Same digest as the baseline, and the file warm in the page cache for both.
    std::string reference;
    ql::bench::runTool({"openssl", "dgst", "-sha256", "-r", file.string()}, &reference);
    const std::string digest = ql::Hashing::sha256(file);
    if (reference.compare(0, 64, digest) != 0) {
        std::fprintf(stderr, "digest differs from openssl: %s vs %s\n", digest.c_str(), reference.c_str());
        return 1;
    }

    const int pairs = 5;
    std::vector<double> ourRates, limits;
    auto ours = [&] {
        const double t = ql::bench::seconds([&] { (void)ql::Hashing::sha256(file); });
        ourRates.push_back(static_cast<double>(fileBytes) / t);
        return t;
    };
    // Against the limit: a ratio of speeds, ours over openssl's.
    std::vector<double> toLimit;
    for (int i = 0; i < pairs; ++i) {
        const double t = ours();
        const double limit = opensslSpeed();
        if (limit <= 0) break;
        limits.push_back(limit);
        toLimit.push_back(static_cast<double>(fileBytes) / t / limit);
    }
    // Against dgst: the same file, the same work; a ratio of times, theirs over ours.
    auto dgst = ql::bench::pairedRatios(
        pairs, [&] { return ql::bench::seconds([&] { ql::bench::runTool({"openssl", "dgst", "-sha256", file.string()}); }); },
        ours);

    std::error_code ec;
    std::filesystem::remove(file, ec);
    const auto rate = ql::bench::spread(ourRates);
    std::printf("%lld MiB file: median %.0f MB/s (Center)\n", static_cast<long long>(options.sizeMiB), rate.median / 1e6);
    if (!limits.empty()) {
        const auto l = ql::bench::spread(limits);
        ql::bench::printRatio("sha256 speed / openssl speed -evp sha256 at 16 KiB", toLimit, 0.9, false,
                              "machine limit " + std::to_string(static_cast<long>(l.median / 1e6)) + " MB/s");
    } else {
        std::printf("sha256 speed / openssl speed: openssl speed cannot be run   goal >= 0.90   NOT MET\n");
    }
    ql::bench::printRatio("sha256 speed ratio (openssl dgst time / Center time)", dgst, 0.9, false);
    return 0;
}
