// Whole-body exchange of the transport against libcurl writing the same body
// to memory, the transport's stream against the curl tool, both on the same
// loopback server, and the decoding of a 5,000-product catalogue against a
// plain JSON parse of the same document. Each pair runs in turn (A B A B).
// Run by hand (build/bench/HttpTransportBench [--pairs=N]).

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

#include <curl/curl.h>

#include "BenchSupport.h"
#include "core/Catalogue.h"
#include "core/HttpTransport.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// 33,554,432 bytes, a multiple of 8, so the payload generator's eight-byte steps fill it without a
// remainder.
constexpr size_t kPayload = 32 << 20;
constexpr int kProducts = 5000;

// Binding with port 0 lets the kernel choose a port and `getsockname` reads the choice back. The
// socket is closed again so that the server can bind that number itself.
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

// A completed connect shows that something is listening; the connection is dropped without sending
// a request.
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
    // The pointers refer to the strings in `args`, which outlive the spawn call. The list must end
    // with a null pointer.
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
    // The program is looked up in PATH. Failure comes back as the return value, not through
    // `errno`. The caller has to wait for the returned pid.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("could not start " + args[0]);
    return pid;
}

// Python's standard file server on 127.0.0.1, serving one payload file.
class FileServer {
public:
    // The payload is complete before the server starts, and the constructor then polls the port so
    // that the first request finds it listening.
    FileServer() {
        folder_ = fs::temp_directory_path() / ("qlbench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // The fixed seed gives the same bytes on every run.
        std::mt19937_64 rng(7);
        std::string data(kPayload, '\0');
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t v = rng();
            std::memcpy(&data[i], &v, 8);
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the server is spawned.
        std::ofstream(folder_ / "payload.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        port_ = freePort();
        pid_ = spawn({"python3", "-I", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder_.string(),
                      std::to_string(port_)},
                     /*quiet=*/true);
        // At most 500 waits of 10 ms, about five seconds; the first accepted connection ends the
        // loop.
        for (int i = 0; i < 500 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is stopped and reaped before the folder it serves is removed.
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

// Started on the first call and shared by all four transfer measurements; its destructor runs at
// normal program exit.
FileServer& server() {
    static FileServer s;
    return s;
}

// The request, and with it a possible first start of the server, is prepared outside the timed
// lambda. The size check keeps a truncated transfer from counting as a fast one.
double transportExchange() {
    ql::HttpRequest request;
    request.url = server().url();
    const ql::HttpTransport transport;
    return ql::bench::seconds([&] {
        const ql::HttpResponse r = transport.exchange(request);
        if (r.body.size() != kPayload) throw std::runtime_error("short body");
    });
}

// The write callback receives only this pointer, so the handle travels with the bytes to let it
// ask for the length.
struct Body {
    CURL* handle = nullptr;
    std::string bytes;
};

// Reserves from Content-Length as the transport does, so both do the same work.
size_t appendBody(char* data, size_t size, size_t count, void* to) {
    auto* body = static_cast<Body*>(to);
    // An empty string marks the first piece. libcurl reports -1 for an unknown length, and then
    // nothing is reserved and the string grows as it is filled.
    if (body->bytes.empty()) {
        curl_off_t length = -1;
        curl_easy_getinfo(body->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) body->bytes.reserve(static_cast<size_t>(length));
    }
    body->bytes.append(data, size * count);
    // libcurl aborts the transfer when this differs from the amount it delivered.
    return size * count;
}

// The same whole body into memory with nothing of the Center around it.
double libcurlToMemory() {
    const std::string url = server().url();
    // Each call makes and destroys its own handle inside the timing, so no connection is reused
    // from one run to the next.
    return ql::bench::seconds([&] {
        Body body;
        body.handle = curl_easy_init();
        curl_easy_setopt(body.handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(body.handle, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(body.handle, CURLOPT_WRITEDATA, &body);
        const CURLcode rc = curl_easy_perform(body.handle);
        curl_easy_cleanup(body.handle);
        if (rc != CURLE_OK || body.bytes.size() != kPayload) throw std::runtime_error("libcurl failed");
    });
}

double transportStream() {
    ql::HttpRequest request;
    request.url = server().url();
    const ql::HttpTransport transport;
    ql::HttpTransport::Handlers discard;
    size_t got = 0;
    // Pieces are counted and not stored, which matches the curl tool writing to `/dev/null`.
    discard.onChunk = [&](std::string_view piece) {
        got += piece.size();
        return true;
    };
    return ql::bench::seconds([&] {
        transport.stream(request, discard);
        if (got != kPayload) throw std::runtime_error("short body");
    });
}

double curlTool() {
    const std::string url = server().url();
    return ql::bench::seconds([&] {
        // Starting the process and waiting for it to end are part of the measured time.
        const pid_t pid = spawn({"curl", "-s", "-o", "/dev/null", url});
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit code is meaningful only after a normal exit, hence the order of the two tests.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    });
}

// The products share one shape and differ by index, so the text is identical on each run. Three
// artifacts per product make 15,000 in total.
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

}  // namespace

int main(int argc, char** argv) {
    const int pairs = ql::bench::takePairs(argc, argv, 7);
    try {
        // Global setup comes before the first easy handle is created.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Warm: the server started and the payload in the page cache.
        transportExchange();
        libcurlToMemory();

        // Ours is the first function, so the ratio is our time over the baseline's: 30 ms against
        // 24 ms gives 1.25 and meets the limit of 1.5, while 40 ms gives 1.67 and does not.
        const auto exchange = ql::bench::pairedRatios(pairs, transportExchange, libcurlToMemory);
        ql::bench::printRatio("32 MiB whole-body exchange / libcurl to memory, time", exchange, 1.5, true);
        const auto stream = ql::bench::pairedRatios(pairs, transportStream, curlTool);
        ql::bench::printRatio("32 MiB stream / curl -s -o /dev/null, time", stream, 1.1, true);

        const std::string text = largeCatalogue();
        // Three times as many pairs as for the transfers, so the default 7 becomes 21.
        const auto decode = ql::bench::pairedRatios(
            pairs * 3,
            [&] {
                return ql::bench::seconds([&] {
                    // The result is destroyed before the lambda returns, so freeing it is timed
                    // here just as it is for the plain parse.
                    const ql::Catalogue c = ql::Catalogue::decode(text);
                    if (c.products.size() != static_cast<size_t>(kProducts)) throw std::runtime_error("lost products");
                });
            },
            [&] {
                return ql::bench::seconds([&] {
                    const auto j = nlohmann::json::parse(text);
                    if (j.at("products").size() != static_cast<size_t>(kProducts)) throw std::runtime_error("lost products");
                });
            });
        // Decimal megabytes here, unlike the MiB of the payload.
        std::printf("catalogue of %d products: %.1f MB of JSON\n", kProducts, text.size() / 1e6);
        ql::bench::printRatio("catalogue decode / nlohmann::json::parse, time", decode, 1.5, true);
    } catch (const std::exception& e) {
        // An exception from a measurement skips the remaining ones, but ratios already printed
        // stand.
        std::fprintf(stderr, "HttpTransportBench: %s\n", e.what());
        return 1;
    }
    // A missed goal shows only in the printed text; the exit status is still 0.
    return 0;
}
