#pragma once

// What the benchmark programs share: their own options (read before Google
// Benchmark sees the command line), a big test file, running a baseline
// tool, and the process's peak memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ql::bench {

struct Options {
    int64_t sizeMiB = 1024;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
};

// Takes --size-mib=N and --dir=PATH out of argv; the rest is Google Benchmark's.
inline Options takeOptions(int& argc, char** argv) {
    Options o;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--size-mib=", 0) == 0)
            o.sizeMiB = std::max<int64_t>(1, std::stoll(a.substr(11)));
        else if (a.rfind("--dir=", 0) == 0)
            o.dir = a.substr(6);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return o;
}

// Takes --pairs=N out of argv: how many A B pairs a benchmark runs.
inline int takePairs(int& argc, char** argv, int fallback) {
    int pairs = fallback, out = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--pairs=", 0) == 0)
            pairs = std::max(1, std::stoi(a.substr(8)));
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return pairs;
}

// A file of incompressible bytes, written in 1 MiB blocks; kept when it already has the size.
inline void makeFile(const std::filesystem::path& path, int64_t bytes) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == static_cast<uintmax_t>(bytes) && !ec) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    constexpr size_t kBlock = 1 << 20;
    std::vector<uint64_t> block(kBlock / 8);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int64_t left = bytes; left > 0;) {
        for (auto& v : block) {  // xorshift64*
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            v = x * 0x2545F4914F6CDD1Dull;
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, kBlock));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) throw std::runtime_error("cannot write the test file");
        left -= static_cast<int64_t>(n);
    }
    ::close(fd);
}

// Runs a program with its standard output sent to /dev/null, or captured when
// `output` is given; true when it exited with 0.
inline bool runTool(const std::vector<std::string>& args, std::string* output = nullptr) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Peak resident memory of this process so far, in MiB.
inline double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The machine's load when a result was taken, so a run on a busy machine shows as one.
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "?" : one;
}

inline void printGoal(const char* what, double value, const char* goal, bool met) {
    std::printf("%-58s %10.3f   goal %s   %s   (load %s)\n", what, value, goal, met ? "met" : "NOT MET",
                loadAverage().c_str());
}

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and the baseline run in turn (A B A B ...), each pair under the same
// conditions; one ratio per pair, time of A over time of B.
inline std::vector<double> pairedRatios(int pairs, const std::function<double()>& a, const std::function<double()>& b) {
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double ta = a();
        const double tb = b();
        if (ta > 0 && tb > 0) ratios.push_back(ta / tb);
    }
    return ratios;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

// A ratio over several pairs; the goal is judged on the median. `limit`
// names what the machine itself allows, where that is known.
inline void printRatio(const std::string& what, const std::vector<double>& ratios, double goal, bool atMost,
                       const std::string& limit = {}) {
    const Spread s = spread(ratios);
    const bool met = !ratios.empty() && (atMost ? s.median <= goal : s.median >= goal);
    std::printf("%-58s min %.3f  median %.3f  max %.3f   goal %s %.2f   %s   (%zu pairs, load %s)%s%s\n",
                what.c_str(), s.min, s.median, s.max, atMost ? "<=" : ">=", goal, met ? "met" : "NOT MET",
                ratios.size(), loadAverage().c_str(), limit.empty() ? "" : "   ", limit.c_str());
}

// CLOCK_MONOTONIC in nanoseconds: the one clock a parent and its child share.
inline int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// /proc/self/status read once, so that fields read from it belong together.
inline std::string procStatus() {
    std::ifstream in("/proc/self/status");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A field of that text given in kB (VmRSS, VmHWM), or -1.
inline int64_t statusKiB(const std::string& status, const std::string& field) {
    for (size_t at = status.find(field + ":"); at != std::string::npos; at = status.find(field + ":", at + 1))
        if (at == 0 || status[at - 1] == '\n') return std::strtoll(status.c_str() + at + field.size() + 1, nullptr, 10);
    return -1;
}

// The number after "key=" in a child's report, or NaN.
inline double reported(const std::string& text, const std::string& key) {
    for (size_t at = text.find(key + "="); at != std::string::npos; at = text.find(key + "=", at + 1))
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n') return std::strtod(text.c_str() + at + key.size() + 1, nullptr);
    return std::nan("");
}

// Values or ratios where no goal was set: min, median and max only.
// `unit` follows the numbers; `counted` names what each value came from.
inline void printSpread(const std::string& what, const std::vector<double>& values, const char* unit,
                        const char* counted = "runs") {
    const Spread s = spread(values);
    std::printf("%-58s min %.3f  median %.3f  max %.3f %s  (%zu %s, load %s)\n", what.c_str(), s.min, s.median, s.max,
                unit, values.size(), counted, loadAverage().c_str());
}

// One measure of ours and of the baseline over the pairs, with the ratio of each pair.
struct PairedValues {
    std::vector<double> ours, baseline, ratio;
    void add(double a, double b) {
        ours.push_back(a);
        baseline.push_back(b);
        ratio.push_back(a / b);
    }
    // "<ours>: <what>", "<baseline>: <what>", then "<what>, <ours> / <baseline>".
    void print(const std::string& what, const std::string& oursName, const std::string& baselineName,
               const char* unit) const {
        printSpread(oursName + ": " + what, ours, unit);
        printSpread(baselineName + ": " + what, baseline, unit);
        printSpread(what + ", " + oursName + " / " + baselineName, ratio, "", "pairs");
    }
};

}  // namespace ql::bench
