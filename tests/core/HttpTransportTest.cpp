/*
 * Runs real HTTP exchanges against servers inside the test process and checks what HttpTransport
 * sends, returns and throws. LocalServer answers through httplib handlers, registered before
 * start(); RawServer answers with fixed bytes and keeps the request text, for tests that compare
 * headers exactly. exchange() collects a whole reply, while stream() hands the head and then the
 * pieces to callbacks that can end the transfer. A failed transfer comes out as TransportError and
 * a stop request as Cancelled, but an HTTP status is part of a normal reply.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "core/Cancelled.h"
#include "core/HttpTransport.h"
#include "core/TransportError.h"
#include "core/Url.h"
#include "support/LocalServer.h"

using namespace ql;
using namespace std::chrono_literals;
using ql::test::LocalServer;
using ql::test::RawServer;

namespace {

// Sets the URL alone and leaves the other fields at their defaults, which go out as a GET without
// headers of its own. Tests that need a method, body or redirect rule change the returned object.
HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

using ql::test::headerLines;

}  // namespace

TEST(HttpTransportTest, ExchangeGivesStatusBodyAndHeadersLookedUpInAnyCase) {
    LocalServer server;
    server.http().Get("/thing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 203;
        res.set_header("etag", "\"v1\"");
        res.set_header("X-Two", "a");
        res.set_content("hello", "text/plain");
    });
    server.start();

    const HttpResponse r = HttpTransport().exchange(get(server.base() + "/thing"));
    EXPECT_EQ(r.status, 203);
    EXPECT_EQ(r.body, "hello");
    EXPECT_FALSE(r.bodyOverLimit);
    EXPECT_EQ(r.headers.get("ETag"), "\"v1\"");
    EXPECT_EQ(r.headers.get("Etag"), "\"v1\"");
    EXPECT_EQ(r.headers.get("x-two"), "a");
    // A header missing from the reply gives an empty result, which differs from a header that is
    // present with an empty value.
    EXPECT_FALSE(r.headers.get("Retry-After"));
}

TEST(HttpTransportTest, SendsExactlyTheGivenHeadersInOrder) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HttpRequest r = get(server.base() + "/api/x?y=1");
    r.method = "POST";
    r.headers.set("Accept", "application/json");
    r.headers.set("User-Agent", "Quellon Center/1.0.0 (Mac)");
    r.headers.set("X-QL-Machine", "m1");
    // libcurl takes a header line with nothing after the colon as an order to drop that header, so
    // an empty value needs its own handling to reach the server.
    r.headers.set("If-None-Match", "");
    r.headers.set("Content-Type", "application/json");
    r.headers.set("x-ql-machine", "m2");  // a later value for the same name replaces the earlier one
    // Large enough that curl would ask for 100-continue on its own.
    r.body = std::string(2 << 20, 'a');

    const HttpResponse reply = HttpTransport().exchange(r);
    EXPECT_EQ(reply.status, 200);
    const std::string request = server.request();
    EXPECT_TRUE(request.starts_with("POST /api/x?y=1 HTTP/1.1\r\n"));
    // X-QL-Machine keeps the place and spelling of its first set() but has the value of the
    // second. The whole list is compared, so an Expect header or anything else curl adds by itself
    // fails the test.
    const std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + server.base().substr(server.base().rfind(':') + 1),
        "Accept: application/json",
        "User-Agent: Quellon Center/1.0.0 (Mac)",
        "X-QL-Machine: m2",
        "If-None-Match:",
        "Content-Type: application/json",
        "Content-Length: " + std::to_string(2 << 20),
    };
    EXPECT_EQ(headerLines(request), expected);
    // find() gives the start of the blank line and 4 skips its \r\n\r\n, so what is left is the
    // body: 2 << 20 = 2,097,152 bytes, all of them received.
    EXPECT_EQ(request.size() - request.find("\r\n\r\n") - 4, size_t(2 << 20));
}

TEST(HttpTransportTest, WithoutHeadersOnlyHostGoesOut) {
    RawServer server("HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(HttpTransport().exchange(get(server.base() + "/health")).status, 204);
    const auto lines = headerLines(server.request());
    // libcurl sends an Accept header by default; a count of one shows that it was suppressed.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Host: "));

    // A POST without a body gets no form Content-Type of curl's own.
    RawServer posted("HTTP/1.1 204 No Content\r\n\r\n");
    HttpRequest post = get(posted.base() + "/api/auth/logout");
    post.method = "POST";
    EXPECT_EQ(HttpTransport().exchange(post).status, 204);
    const auto postLines = headerLines(posted.request());
    ASSERT_EQ(postLines.size(), 2u);
    EXPECT_TRUE(postLines[0].starts_with("Host: "));
    // The empty body is still announced, so the server knows that it need not wait for one.
    EXPECT_EQ(postLines[1], "Content-Length: 0");
}

TEST(HttpTransportTest, HeaderValuesWithControlCharactersAreNeverSent) {
    LocalServer server;
    // Atomic because the handler counts on a server thread while the test reads the value on its
    // own.
    std::atomic<int> hits = 0;
    server.http().Get("/x", [&](const httplib::Request&, httplib::Response& res) { ++hits; });
    server.start();
    // The first value would end its header line and start a second header, X-Evil. The second
    // needs the explicit length 3, since a plain C string would stop at the NUL and leave the
    // valid value "a".
    for (const std::string& bad : std::vector<std::string>{"a\r\nX-Evil: 1", std::string("a\0b", 3), "a\x01"}) {
        HttpRequest r = get(server.base() + "/x");
        r.headers.set("If-None-Match", bad);
        EXPECT_THROW(HttpTransport().exchange(r), TransportError);
    }
    HttpRequest badName = get(server.base() + "/x");
    // A header name may not contain a space, so names are checked as well as values.
    badName.headers.set("X Bad", "1");
    EXPECT_THROW(HttpTransport().exchange(badName), TransportError);
    // The exceptions alone would not prove that nothing went out; the untouched counter shows that
    // no request got as far as the handler.
    EXPECT_EQ(hits, 0);
}

TEST(HttpTransportTest, BodyOverTheLimitIsReportedNotTakenForATransportFailure) {
    LocalServer server;
    server.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_header("ETag", "t");
        res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    server.http().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            // Sends 50 * 4096 = 204,800 bytes with no Content-Length, so the client can find out
            // only by counting. Its limit of 10,000 is passed in the third block, at 12,288 bytes.
            for (int i = 0; i < 50; ++i) sink.write(std::string(4096, 'y').data(), 4096);
            sink.done();
            return true;
        });
    });
    server.start();

    // The limit is one byte less than the body. Status and headers are still delivered, but the
    // body comes back empty and not cut off at the limit, so callers must look at bodyOverLimit
    // before they take an empty body at its word.
    const HttpResponse over = HttpTransport().exchange(get(server.base() + "/big"), {}, 99999);
    EXPECT_TRUE(over.bodyOverLimit);
    EXPECT_EQ(over.status, 200);
    EXPECT_TRUE(over.body.empty());
    EXPECT_EQ(over.headers.get("etag"), "t");

    // A body of exactly the limit is accepted whole; only more than the limit counts as over.
    const HttpResponse exact = HttpTransport().exchange(get(server.base() + "/big"), {}, 100000);
    EXPECT_FALSE(exact.bodyOverLimit);
    EXPECT_EQ(exact.body.size(), 100000u);

    // Without a length up front the limit still holds as the pieces arrive.
    const HttpResponse chunked = HttpTransport().exchange(get(server.base() + "/chunked"), {}, 10000);
    EXPECT_TRUE(chunked.bodyOverLimit);
}

TEST(HttpTransportTest, TransportFailuresThrow) {
    // Nothing listens: connection refused.
    const int port = ql::test::unusedPort();
    try {
        HttpTransport().exchange(get("http://127.0.0.1:" + std::to_string(port) + "/"));
        FAIL() << "no error";
    } catch (const TransportError& e) {
        // The code is curl's own number, so callers can tell kinds of failure apart without
        // reading the description.
        EXPECT_EQ(e.code, CURLE_COULDNT_CONNECT);
        EXPECT_FALSE(e.description.empty());
    }

    // The connection drops halfway through the promised body.
    RawServer dropped("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little");
    try {
        HttpTransport().exchange(get(dropped.base() + "/"));
        FAIL() << "no error";
    } catch (const TransportError& e) {
        // 13 of the promised 1000 bytes arrive before the connection closes. The short body is an
        // error and is not returned as if it were complete.
        EXPECT_EQ(e.code, CURLE_PARTIAL_FILE);
    }

    // Not HTTP at all.
    RawServer garbage("SSH-2.0-OpenSSH_9.2\r\n");
    EXPECT_THROW(HttpTransport().exchange(get(garbage.base() + "/")), TransportError);
}

TEST(HttpTransportTest, PlainHttpOnlyToThisComputer) {
    // Refused before any name is looked up or any connection is made.
    for (const char* url : {"http://localhost.example.net/", "http://192.168.1.5:8080/", "ftp://127.0.0.1/",
                            "file:///etc/passwd", "http://user@localhost/", "gopher://localhost/"}) {
        try {
            HttpTransport().exchange(get(url));
            ADD_FAILURE() << url;
        } catch (const TransportError& e) {
            EXPECT_TRUE(e.code == CURLE_UNSUPPORTED_PROTOCOL || e.code == CURLE_URL_MALFORMAT) << url;
        }
    }
    EXPECT_THROW(HttpTransport().exchange(get("not a url")), TransportError);
}

TEST(HttpTransportTest, UrlLoopbackRuleUsesTheParsedHost) {
    struct Case {
        const char* url;
        bool loopbackHttp;
        // True in this table for plain http to a loopback host and for https, false for the rest.
        bool allowed;
    };
    const Case cases[] = {
        {"http://localhost", true, true},
        {"http://localhost:8080/api", true, true},
        {"http://127.0.0.1:9", true, true},
        {"http://[::1]:9/", true, true},
        {"http://localhost.example.net", false, false},
        {"http://localhost@evil.example/", false, false},
        {"http://127.0.0.1.nip.io/", false, false},
        {"http://10.0.0.1/", false, false},
        {"https://anything.example/", false, true},
        {"HTTPS://upper.example/", false, true},
        {"ftp://localhost/", false, false},
    };
    for (const Case& c : cases) {
        const auto url = Url::parse(c.url);
        // URLs that the transport refuses still parse; whether one may be used is a separate
        // question, asked of the parsed result.
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->isLoopbackHttp(), c.loopbackHttp) << c.url;
        EXPECT_EQ(url->isAllowedForTransport(), c.allowed) << c.url;
    }
    EXPECT_FALSE(Url::parse("no scheme"));
    EXPECT_FALSE(Url::parse("https://"));
    // The length 20 covers the 18 characters up to the slash, the NUL and the x. Without it the
    // string would end at the NUL and parse as a good URL.
    EXPECT_FALSE(Url::parse(std::string("https://a.example/\0x", 20)));
    // The origin is scheme, host and port: 443 is the default for https, the case of the host does
    // not matter and the path is ignored. The next two lines differ in scheme and in port alone.
    EXPECT_TRUE(Url::parse("https://a.example:443/")->sameOrigin(*Url::parse("https://A.example/x")));
    EXPECT_FALSE(Url::parse("https://a.example/")->sameOrigin(*Url::parse("http://a.example/")));
    EXPECT_FALSE(Url::parse("http://127.0.0.1:1/")->sameOrigin(*Url::parse("http://127.0.0.1:2/")));
}

TEST(HttpTransportTest, RedirectsFollowTheRules) {
    LocalServer other;
    std::atomic<int> otherHits = 0;
    // httplib returns an empty string for a missing header, so this start value tells "the handler
    // never ran" from "it ran and saw no Authorization".
    std::string otherAuth = "unset";
    other.http().Get("/landing", [&](const httplib::Request& req, httplib::Response& res) {
        ++otherHits;
        otherAuth = req.get_header_value("Authorization");
        res.set_content("elsewhere", "text/plain");
    });
    other.start();

    LocalServer server;
    std::string method;
    server.http().Get("/same", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 302); });
    server.http().Post("/posted", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 303); });
    server.http().Get("/final", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        res.set_content("here", "text/plain");
    });
    server.http().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.base() + "/landing", 302);
    });
    server.http().Get("/stranger", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://localhost.example.net/x", 302);
    });
    server.http().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    server.start();

    // One const transport makes all the calls below, as the redirect rule belongs to each request
    // and not to the transport.
    const HttpTransport t;
    EXPECT_EQ(t.exchange(get(server.base() + "/same")).body, "here");

    HttpRequest post = get(server.base() + "/posted");
    post.method = "POST";
    post.body = "{}";
    EXPECT_EQ(t.exchange(post).body, "here");
    // A 303 turns the POST into a GET. /final is registered for GET only, so a repeated POST would
    // not have been answered with "here".
    EXPECT_EQ(method, "GET");

    // Plain fetches may go elsewhere, without the Authorization header.
    HttpRequest away = get(server.base() + "/away");
    away.headers.set("Authorization", "Bearer secret");
    EXPECT_EQ(t.exchange(away).body, "elsewhere");
    EXPECT_EQ(otherAuth, "");
    EXPECT_EQ(otherHits, 1);

    // API calls stay on their origin: the redirect comes back as the reply.
    away.redirects = HttpRequest::Redirects::sameOrigin;
    const HttpResponse kept = t.exchange(away);
    EXPECT_EQ(kept.status, 302);
    // Still 1 from the fetch before: the other server was not contacted, so the caller can decide
    // what to do with the 302.
    EXPECT_EQ(otherHits, 1);
    HttpRequest sameOnly = get(server.base() + "/same");
    sameOnly.redirects = HttpRequest::Redirects::sameOrigin;
    // sameOrigin does not switch redirects off; one that stays on the same server is followed as
    // usual.
    EXPECT_EQ(t.exchange(sameOnly).body, "here");

    // Plain http to a stranger is refused for redirects too.
    EXPECT_THROW(t.exchange(get(server.base() + "/stranger")), TransportError);
    try {
        t.exchange(get(server.base() + "/loop"));
        ADD_FAILURE();
    } catch (const TransportError& e) {
        // A redirect that points to itself ends at a limit on the number of hops, with a code of
        // its own, and does not run until a time-out.
        EXPECT_EQ(e.code, CURLE_TOO_MANY_REDIRECTS);
    }
}

TEST(HttpTransportTest, StreamTellsHeadThenPiecesInOrder) {
    std::string payload;
    // The letters run from a to z over and over, so pieces that are lost or swapped nearly always
    // show up in the comparison.
    for (int i = 0; i < 200000; ++i) payload += static_cast<char>('a' + i % 26);
    LocalServer server;
    server.http().Get("/file", [&](const httplib::Request& req, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 0-199999/200000");
        res.set_content(payload, "application/octet-stream");
    });
    server.http().Get("/redirected", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file", 307); });
    server.start();

    // The second path answers with a 307 first. Both must give the same events, so the head of the
    // redirect itself is not passed to onHead.
    for (const char* path : {"/file", "/redirected"}) {
        std::vector<std::string> events;
        std::string body;
        HttpTransport::Head seen;
        HttpTransport::Handlers h;
        h.onHead = [&](const HttpTransport::Head& head) {
            events.push_back("head");
            seen = head;
            return true;
        };
        h.onChunk = [&](std::string_view piece) {
            // How many pieces arrive depends on the network, so a run of them is noted once.
            // back() needs a non-empty vector, which holds because onHead has added its entry
            // first.
            if (events.back() != "piece") events.push_back("piece");
            body.append(piece);
            return true;
        };
        EXPECT_EQ(HttpTransport().stream(get(server.base() + path), h), HttpTransport::End::completed);
        EXPECT_EQ(events, (std::vector<std::string>{"head", "piece"})) << path;
        EXPECT_EQ(seen.status, 206);
        // This is the length of the body in this reply: bytes 0 to 199999 inclusive are 200,000
        // bytes.
        EXPECT_EQ(seen.expectedLength, 200000);
        EXPECT_EQ(seen.headers.get("content-range"), "bytes 0-199999/200000");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not two texts of
        // 200,000 characters.
        EXPECT_TRUE(body == payload) << body.size();
    }
}

TEST(HttpTransportTest, StreamHandlersCanStopTheTransfer) {
    LocalServer server;
    server.http().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1 << 20, 'z'), "application/octet-stream");
    });
    server.start();

    int pieces = 0;
    HttpTransport::Handlers refuseHead;
    refuseHead.onHead = [](const HttpTransport::Head&) { return false; };
    refuseHead.onChunk = [&](std::string_view) {
        ++pieces;
        return true;
    };
    // A stop by a handler is a normal return value, unlike a stop token, which makes the call
    // throw Cancelled.
    EXPECT_EQ(HttpTransport().stream(get(server.base() + "/file"), refuseHead), HttpTransport::End::stoppedByHandler);
    EXPECT_EQ(pieces, 0);

    size_t got = 0;
    // onHead is left unset here: a missing handler is skipped and the transfer goes on to the
    // pieces.
    HttpTransport::Handlers stopAfterOne;
    stopAfterOne.onChunk = [&](std::string_view piece) {
        got += piece.size();
        return false;
    };
    EXPECT_EQ(HttpTransport().stream(get(server.base() + "/file"), stopAfterOne), HttpTransport::End::stoppedByHandler);
    EXPECT_GT(got, 0u);
    // The body has 1,048,576 bytes, so less than that shows that the transfer ended early and did
    // not just ignore the answer false.
    EXPECT_LT(got, size_t(1 << 20));
}

TEST(HttpTransportTest, AStopRequestEndsAWaitingTransferAtOnce) {
    LocalServer server;
    ql::test::Gate arrived;
    server.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        arrived.open();
        server.release.wait();
        res.set_content("late", "text/plain");
    });
    server.start();

    std::stop_source stop;
    std::thread canceller([&] {
        // The stop waits until the handler has the request, so it hits a transfer that is already
        // waiting for its reply and not one that has yet to start.
        arrived.wait();
        stop.request_stop();
    });
    HttpConfig patient;
    // With both limits at 60 seconds, no time-out can end the call before the stop does.
    patient.requestTimeout = 60s;
    patient.resourceTimeout = 60s;
    EXPECT_THROW(HttpTransport(patient).exchange(get(server.base() + "/slow"), stop.get_token()), Cancelled);
    // The server is still holding its reply: the call ended on the stop, not on a reply.
    EXPECT_FALSE(server.release.isOpen());
    // The thread uses arrived and stop by reference and must be finished before they go;
    // destroying a std::thread that was not joined would also end the process.
    canceller.join();

    // A stop requested before the start sends nothing.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(HttpTransport().exchange(get(server.base() + "/slow"), early.get_token()), Cancelled);
}

// These wait on the transport's real limits (about a second each).
TEST(HttpTransportTest, RequestTimeoutIsAnIdleLimitAndResourceTimeoutATotal) {
    LocalServer server;
    server.http().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        server.release.wait();
        res.set_content("late", "text/plain");
    });
    // One byte every 300 ms for about 3.3 s: never idle for two seconds, longer than two in all.
    // (A margin wide enough for a loaded machine.)
    server.http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // httplib calls this again and again with the number of bytes written so far. Offsets
            // 0 to 11 write one byte each, with a pause before all but the first: 11 * 300 ms =
            // 3.3 s. At 12 the reply is closed.
            if (offset >= 12) {
                sink.done();
                return true;
            }
            if (offset > 0) std::this_thread::sleep_for(300ms);
            sink.write("x", 1);
            return true;
        });
    });
    server.start();

    HttpConfig idle;
    idle.requestTimeout = 2s;
    idle.resourceTimeout = 30s;
    try {
        HttpTransport(idle).exchange(get(server.base() + "/stall"));
        ADD_FAILURE() << "no time-out";
    } catch (const TransportError& e) {
        EXPECT_TRUE(e.timedOut()) << e.description;
    }
    // The whole reply takes longer than the 2 s of requestTimeout, but no gap is longer than about
    // 0.3 s, so all 12 bytes arrive.
    EXPECT_EQ(HttpTransport(idle).exchange(get(server.base() + "/trickle")).body, "xxxxxxxxxxxx");

    // The other way round: the gaps stay far below the 10 s idle limit, so only the total of 1 s
    // can end this reply.
    HttpConfig total;
    total.requestTimeout = 10s;
    total.resourceTimeout = 1s;
    try {
        HttpTransport(total).exchange(get(server.base() + "/trickle"));
        ADD_FAILURE() << "no time-out";
    } catch (const TransportError& e) {
        EXPECT_TRUE(e.timedOut()) << e.description;
    }
}
