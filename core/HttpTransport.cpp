/*
 * Sends one HTTP request through libcurl and hands the reply to a sink as it arrives. exchange and
 * stream differ only in that sink: one gathers the body into a response, the other passes the
 * pieces to the caller's handlers. Both go through run, which checks the request, sets up one easy
 * handle and loops over the redirect hops. perform drives each hop, while onHeader and onBody,
 * called by curl from inside it, share a Transfer with the loop. A callback can only tell curl to
 * go on or break off, so it leaves the reason in that Transfer for run to read.
 */
#include "core/HttpTransport.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "core/Cancelled.h"
#include "core/TransportError.h"
#include "core/Url.h"

namespace ql {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMaxRedirects = 10;
constexpr long kBufferSize = 256 * 1024;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. No other character
    // lands between 'a' and 'z' this way, so one range test covers both cases.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// Control characters in a value could end the field early and smuggle in
// another one; tabs are the only ones HTTP allows.
bool isSendableValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Where the pieces of one call go.
class Sink {
public:
    virtual ~Sink() = default;
    // Either method returns false to end the transfer early; head is called at most once, before
    // the first chunk.
    virtual bool head(const HttpTransport::Head& head) = 0;
    virtual bool chunk(std::string_view data) = 0;
};

// State of one call across its redirect hops.
struct Transfer {
    CURL* easy = nullptr;
    Sink* sink = nullptr;
    HttpRequest::Redirects redirects = HttpRequest::Redirects::any;
    Url current;
    std::string currentUrl;

    // Per hop.
    HttpHeaders headers;
    bool headDone = false;
    bool redirectHop = false;
    std::string nextUrl;
    long redirectStatus = 0;

    bool stoppedByHandler = false;
    bool refused = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void resetHop() {
        headers.clear();
        headDone = false;
        redirectHop = false;
        nextUrl.clear();
        redirectStatus = 0;
        errorBuffer[0] = '\0';
    }
};

// curl calls this for each header line. Returning len lets the transfer go on; returning 0 makes
// curl abort it with a write error. A 100 followed by a 200 passes through as two blocks: the
// first one's blank line is ignored because its status is below 200, and the next "HTTP/" line
// empties the fields gathered so far.
size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
    auto& t = *static_cast<Transfer*>(userdata);
    const size_t len = size * count;
    if (t.headDone || t.redirectHop) return len;  // trailers, or the rest of a redirect
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {  // a new block: interim replies come before the real one
        t.headers.clear();
        return len;
    }
    const std::string_view content = trimSpaces(line);
    if (!content.empty()) {
        const size_t colon = content.find(':');
        if (colon != std::string_view::npos && colon > 0)
            t.headers.append(std::string(content.substr(0, colon)), std::string(trimSpaces(content.substr(colon + 1))));
        return len;
    }

    // The blank line that ends a block.
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return len;
    if (isRedirectStatus(status)) {
        const auto location = t.headers.get("Location");
        if (location && !location->empty()) {
            const auto target = Url::resolve(t.currentUrl, *location);
            const auto next = target ? Url::parse(*target) : std::nullopt;
            const bool sameOrigin = next && next->sameOrigin(t.current);
            // This test has to come before the address check: a sameOrigin request that is
            // redirected elsewhere is no error but goes on to the ordinary path below, where the
            // sink gets the 3xx status, its Location and its body.
            if (t.redirects == HttpRequest::Redirects::sameOrigin && !sameOrigin) {
                // Handed back as the reply itself; the caller never leaves the service's origin.
            } else if (!next || !next->isAllowedForTransport()) {
                t.refused = true;
                return 0;
            } else {
                t.redirectHop = true;
                t.redirectStatus = status;
                t.nextUrl = *target;
                return len;
            }
        }
    }
    t.headDone = true;
    HttpTransport::Head head;
    head.status = status;
    head.headers = std::move(t.headers);
    t.headers.clear();
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    head.expectedLength = length < 0 ? -1 : static_cast<int64_t>(length);
    if (!t.sink->head(head)) {
        t.stoppedByHandler = true;
        return 0;
    }
    return len;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
    auto& t = *static_cast<Transfer*>(userdata);
    const size_t len = size * count;
    // Dropped data still has to be reported as taken, or curl would abort the hop.
    if (t.redirectHop || !t.headDone || len == 0) return len;
    if (!t.sink->chunk(std::string_view(data, len))) {
        t.stoppedByHandler = true;
        return 0;  // curl ends the transfer with a write error, which we tell apart
    }
    return len;
}

void checkRequest(const HttpRequest& request) {
    if (!isToken(request.method))
        throw TransportError(CURLE_BAD_FUNCTION_ARGUMENT, "the request method cannot be sent");
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name) || !isSendableValue(value))
            throw TransportError(CURLE_BAD_FUNCTION_ARGUMENT, "a request header holds characters that cannot be sent");
    }
}

std::unique_ptr<curl_slist, ListDeleter> headerList(const HttpHeaders& headers) {
    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) {
        if (curl_slist* next = curl_slist_append(list, line.c_str())) list = next;
    };
    for (const auto& [name, value] : headers.fields())
        add(value.empty() ? name + ";" : name + ": " + value);  // "Name;" is how curl sends an empty value
    // Only what the caller set goes out: curl's own defaults are switched off.
    if (!headers.contains("Accept")) add("Accept:");
    // Without this, curl may send "Expect: 100-continue" ahead of a larger body and wait for the
    // server's go-ahead.
    if (!headers.contains("Expect")) add("Expect:");
    // A POST gets curl's form type even without a body.
    if (!headers.contains("Content-Type")) add("Content-Type:");
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

void setMethod(CURL* easy, const std::string& method, const std::optional<std::string>& body) {
    // One easy handle serves all hops, so what the previous hop set must be undone first: after a
    // POST answered with 303, the next hop has to go out as a plain GET.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    if (method == "GET" && !body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD" && !body) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method == "POST" || body) {
        const std::string& data = body ? *body : std::string();
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size has to be set before the data: curl then copies exactly that many bytes, while
        // without it the copy would end at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, data.c_str());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        return;
    }
    // What is left has no body and is neither GET, HEAD nor POST: a DELETE, for instance, is sent
    // like a GET under its own name.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// Runs one transfer on `multi`; false when a stop was requested before curl finished it.
bool perform(CURLM* multi, CURL* easy, const std::stop_token& stop, CURLcode& result) {
    curl_multi_add_handle(multi, easy);
    bool finished = false;
    result = CURLE_OK;
    while (!stop.stop_requested()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            finished = true;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
            finished = true;
            break;
        }
        // Sleeps until a socket needs attention, the stop callback in run wakes it, or a second
        // has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // The handle is detached whether the transfer finished or was stopped, since run either adds
    // it again for the next hop or frees it.
    curl_multi_remove_handle(multi, easy);
    return finished;
}

HttpTransport::End run(const HttpConfig& config, const HttpRequest& original, Sink& sink, const std::stop_token& stop) {
    globalInit();
    checkRequest(original);
    auto first = Url::parse(original.url);
    if (!first) throw TransportError(CURLE_URL_MALFORMAT, "the address is not a valid URL");
    if (!first->isAllowedForTransport())
        throw TransportError(CURLE_UNSUPPORTED_PROTOCOL,
                             "the Center speaks only https, and plain http only to this computer");
    throwIfStopped(stop);

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    // The calls in CurlLibrary.cpp return null when libcurl cannot be loaded, so that case ends
    // here as well.
    if (!easy || !multi) throw TransportError(CURLE_FAILED_INIT, "the network library could not start");
    // Wakes the poll at once when a stop is requested; unregistered before the multi handle goes.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    Transfer t;
    t.easy = easy.get();
    t.sink = &sink;
    t.redirects = original.redirects;
    t.current = *first;
    t.currentUrl = original.url;

    HttpRequest request = original;
    // The shorter limit wins, but never less than 1 ms, as 0 would make curl use its own default
    // for connecting. With the defaults of 60000 and 8000 this gives 8000 ms. The low-speed check
    // counts whole seconds, so 1500 ms is rounded up: (1500 + 999) / 1000 = 2.
    const milliseconds idle = std::max(milliseconds(1), std::min(request.timeout, config.requestTimeout));
    const long idleSeconds = std::max(1L, static_cast<long>((idle.count() + 999) / 1000));
    const Clock::time_point deadline = Clock::now() + config.resourceTimeout;

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl must not follow redirects itself: the loop below does it, so that each target first
    // passes the address check and the origin rule in onHeader.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);

    // Hop 0 is the request itself, so hops 1 to 10 follow up to ten redirects and an eleventh one
    // throws.
    for (int hop = 0;; ++hop) {
        if (hop > kMaxRedirects) throw TransportError(CURLE_TOO_MANY_REDIRECTS, "too many redirects");
        t.resetHop();
        // All hops share one deadline: if the first takes 15 of the default 20 seconds, the second
        // gets 5. A remainder of 0 must not reach curl, which reads 0 as no limit.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) throw TransportError(CURLE_OPERATION_TIMEDOUT, "the request timed out");

        const bool loopback = Url::isLoopbackHost(t.current.host);
        const char* protocols = t.current.scheme == "http" ? "http" : "https";
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        // Talk to this computer directly, whatever proxy the environment names.
        curl_easy_setopt(e, CURLOPT_NOPROXY, loopback ? "*" : nullptr);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        setMethod(e, request.method, request.body);
        auto list = headerList(request.headers);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());

        CURLcode result = CURLE_OK;
        const bool ended = perform(multi.get(), e, stop, result);
        // curl keeps only a pointer to the list, which is freed at the end of this round, so it is
        // unhooked first.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
        if (!ended) throw Cancelled();
        // This and the refused test come before the result check: a callback that returns 0 makes
        // curl report a write error, which would hide the real reason.
        if (t.stoppedByHandler) return HttpTransport::End::stoppedByHandler;
        if (t.refused)
            throw TransportError(CURLE_UNSUPPORTED_PROTOCOL, "the server redirected to an address the Center does not use");
        if (result != CURLE_OK)
            throw TransportError(result, t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(result));
        if (!t.redirectHop) {
            if (!t.headDone) throw TransportError(CURLE_WEIRD_SERVER_REPLY, "the server sent no reply");
            return HttpTransport::End::completed;
        }

        // Follow the redirect as browsers do: 303, and 301/302 after a POST, become a GET without body.
        const auto next = Url::parse(t.nextUrl);
        // next holds a value, since onHeader took this address only after parsing it. Once removed
        // from the working copy, the field does not come back, even if a later hop returns to the
        // first origin.
        if (!next->sameOrigin(t.current)) request.headers.remove("Authorization");
        // 307 and 308 repeat the method and body unchanged, as do 301 and 302 for a PUT; a HEAD
        // stays a HEAD even on 303.
        const bool toGet = t.redirectStatus == 303 ? request.method != "HEAD"
                                                   : (t.redirectStatus == 301 || t.redirectStatus == 302) &&
                                                         request.method == "POST";
        if (toGet) {
            request.method = "GET";
            request.body.reset();
            request.headers.remove("Content-Type");
        }
        request.url = t.nextUrl;
        t.current = *next;
        t.currentUrl = t.nextUrl;
    }
}

class BufferSink : public Sink {
public:
    BufferSink(HttpResponse& response, std::optional<size_t> limit) : response_(response), limit_(limit) {}

    bool head(const HttpTransport::Head& head) override {
        response_.status = head.status;
        response_.headers = head.headers;
        // With a limit of 1000, an announced 1000 goes ahead and 1001 stops here. An unknown
        // length (-1) passes and is left to the test in chunk.
        if (limit_ && head.expectedLength > 0 && static_cast<size_t>(head.expectedLength) > *limit_) {
            response_.bodyOverLimit = true;  // announced too long: not one byte of it is fetched
            return false;
        }
        // Reserving only saves reallocations, so it is capped at 64 MiB (64 << 20) to keep an
        // announced length from claiming more memory up front.
        if (head.expectedLength > 0 && (!limit_ || static_cast<size_t>(head.expectedLength) <= *limit_))
            response_.body.reserve(static_cast<size_t>(std::min<int64_t>(head.expectedLength, 64 << 20)));
        return true;
    }

    bool chunk(std::string_view data) override {
        // Tested before appending, so the body never exceeds the limit: with 900 bytes held and
        // 101 arriving against a limit of 1000, the whole body is dropped.
        if (limit_ && response_.body.size() + data.size() > *limit_) {
            response_.bodyOverLimit = true;
            response_.body.clear();
            response_.body.shrink_to_fit();
            return false;
        }
        response_.body.append(data);
        return true;
    }

private:
    HttpResponse& response_;
    std::optional<size_t> limit_;
};

class HandlerSink : public Sink {
public:
    explicit HandlerSink(const HttpTransport::Handlers& handlers) : handlers_(handlers) {}
    bool head(const HttpTransport::Head& head) override { return !handlers_.onHead || handlers_.onHead(head); }
    bool chunk(std::string_view data) override { return !handlers_.onChunk || handlers_.onChunk(data); }

private:
    const HttpTransport::Handlers& handlers_;
};

}  // namespace

HttpResponse HttpTransport::exchange(const HttpRequest& request, std::stop_token stop,
                                     std::optional<size_t> maxBody) const {
    HttpResponse response;
    BufferSink sink(response, maxBody);
    const End end = run(config_, request, sink, stop);
    // Going over the limit is no error: the response comes back with the status, the headers and
    // bodyOverLimit set.
    if (end == End::stoppedByHandler && !response.bodyOverLimit)
        throw TransportError(CURLE_WRITE_ERROR, "the reply could not be taken in");
    return response;
}

HttpTransport::End HttpTransport::stream(const HttpRequest& request, const Handlers& handlers,
                                         std::stop_token stop) const {
    HandlerSink sink(handlers);
    return run(config_, request, sink, stop);
}

}  // namespace ql
