/*
 * Runs the HTTP client against a scripted loopback server and checks both sides: the request bytes
 * that arrived, and the status, length, body, errors and events that came out. A test usually
 * queues its replies first, and the requests then use them up in order. Redirect and work events
 * pile up over the requests of a test, so the lists are cleared wherever one request is judged
 * alone. The connection number recorded for each request shows whether a connection was kept or
 * replaced.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "tests/http/client_fixture.h"

namespace quillmar::testing {
namespace {

using http::HttpError;
using http::HttpProtocolError;

TEST_F(ClientTest, SendsExactRequestBytesDirectly) {
    server.Queue(Canned("200 OK", "Content-Length: 2\r\n", "ok"));
    server.Queue(Canned("200 OK", "Content-Length: 2\r\n"));
    EXPECT_EQ(Get(server.Url("/dir/file.bin?v=1")), "ok");
    // The blank in the path must go out as %20, since a raw one would split the request line.
    client.Head(server.Url("/a b"));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    const std::string rest =
        "Accept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (Quillmar "
        "Update)\r\n\r\n";
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Comparing the whole request fixes the order of the headers and shows that no others are
    // sent.
    EXPECT_EQ(requests[0], "GET /dir/file.bin?v=1 HTTP/1.1\r\n" + host + rest);
    EXPECT_EQ(requests[1], "HEAD /a%20b HTTP/1.1\r\n" + host + rest);
}

TEST_F(ClientTest, SendsTheAbsoluteUrlThroughAProxy) {
    // The server plays the proxy: the named host is never looked up.
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = server.Port();
    server.Queue(Canned("200 OK", "Content-Length: 1\r\n", "x"));
    server.Queue(Canned("200 OK", "Content-Length: 1\r\n", "y"));
    // With no port in the URL, none appears in the request line or in Host; the 8080 of the next
    // request must appear in both.
    EXPECT_EQ(Get("http://files.example.invalid/q/f.bin?x"), "x");
    EXPECT_EQ(Get("http://files.example.invalid:8080/"), "y");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0],
        "GET http://files.example.invalid/q/f.bin?x HTTP/1.1\r\nHost: files.example.invalid\r\n"
        "Accept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (Quillmar "
        "Update)\r\n\r\n");
    EXPECT_EQ(server.RequestLines()[1], "GET http://files.example.invalid:8080/ HTTP/1.1");
    EXPECT_NE(requests[1].find("\r\nHost: files.example.invalid:8080\r\n"), std::string::npos);
}

TEST_F(ClientTest, AProxyPortOutsideOneTo65535FailsLikeARefusedConnection) {
    // The system settings may name any 32-bit port. 65536 above the server's
    // own port would reach the server if the port were cut to 16 bits.
    client.ProxyParams.ProxyServer = "127.0.0.1";
    // Queued once, before the failing requests: none of them may use it up, because the last Get
    // needs it.
    server.Queue(Canned("200 OK", "Content-Length: 1\r\n", "x"));
    for (const std::int32_t port :
         {0, -1, -65535, INT32_MIN, 65536, server.Port() + 65536, INT32_MAX}) {
        SCOPED_TRACE(port);
        client.ProxyParams.ProxyPort = port;
        // The protocol error is the narrower type and is caught first. It would mean that a reply
        // with a status arrived, which no port in this list may lead to.
        try {
            client.Head("http://files.example.invalid/f.bin");
            ADD_FAILURE() << "no error";
        } catch (const HttpProtocolError&) {
            ADD_FAILURE() << "a reply came";
        } catch (const HttpError& e) {
            // The message must name the port as it was set, such as 65536, and not a value cut to
            // 16 bits, which would be 0.
            EXPECT_NE(std::string(e.what()).find(std::to_string(port)), std::string::npos);
        }
    }
    EXPECT_EQ(server.Connections(), 0);
    // The client goes on working once the port is right.
    client.ProxyParams.ProxyPort = server.Port();
    EXPECT_EQ(Get("http://files.example.invalid/f.bin"), "x");
}

TEST(ClientIpv6, TalksToIpv6Loopback) {
    // The argument true makes the server listen on the IPv6 loopback, so this test sets up its own
    // server and client.
    ScriptedServer server(true);
    http::HttpClient client;
    client.ReadTimeout = 20000;
    server.Queue(Canned("200 OK", "Content-Length: 2\r\n", "v6"));
    StringStream stream;
    client.Get(server.Url("/"), stream);
    EXPECT_EQ(stream.bytes, "v6");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The Host header keeps the brackets around the address, which set its colons apart from the
    // one before the port.
    EXPECT_NE(
        server.Requests()[0].find("\r\nHost: [::1]:" + std::to_string(server.Port()) + "\r\n"),
        std::string::npos);
}

TEST_F(ClientTest, RefusesHeaderInjectionThroughSettings) {
    // Sent as it stands, the line break would end the User-Agent line and add a header called
    // Evil.
    client.Request.UserAgent = "x\r\nEvil: 1";
    EXPECT_THROW(client.Head(server.Url("/")), HttpError);
    // The refusal comes before a connection is opened, so not even part of the request leaves.
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ClientTest, ReportsContentLengthByTheRule) {
    // -1 means that there is no usable length: the header is absent, is not a plain decimal
    // number, is above 2147483647, or gives way to a transfer coding. A negative number such as -5
    // is passed on unchanged, blanks around the number are dropped, and two equal headers count as
    // one.
    const struct {
        const char* header;
        std::int64_t expected;
    } cases[] = {
        {"Content-Length: 123\r\n", 123},
        {"Content-Length:    77   \r\n", 77},
        {"content-length: 0\r\n", 0},
        {"Content-Length: 2147483647\r\n", 2147483647},
        {"Content-Length: 2147483648\r\n", -1},
        {"Content-Length: 99999999999999999999\r\n", -1},
        {"Content-Length: -5\r\n", -5},
        {"Content-Length: abc\r\n", -1},
        {"Content-Length: 12 34\r\n", -1},
        {"Content-Length: \r\n", -1},
        {"Content-Length: 0x10\r\n", -1},
        {"", -1},
        {"Content-Length: 7\r\nContent-Length: 7\r\n", 7},
        // A transfer coding frames the body instead.
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", -1},
        {"Transfer-Encoding: gzip\r\nContent-Length: 5\r\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        server.Queue(Canned("200 OK", c.header));
        // HEAD reads no body, so the announced lengths can be tested without sending any matching
        // bytes.
        client.Head(server.Url("/"));
        EXPECT_EQ(client.Response.ResponseCode, 200);
        EXPECT_EQ(client.Response.ContentLength, c.expected);
    }
}

TEST_F(ClientTest, HeadNeverWaitsForTheAnnouncedBody) {
    // The connection stays open and no body comes: HEAD must return on the headers
    // alone, and the next request goes on the same connection.
    // A wait for the body would last until the 20 s read time-out.
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"), Next()});
    // The second reply is a redirect, which fails the request with a protocol error, and even then
    // its announced body must not be awaited.
    server.Queue(
        {Send("HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 1000\r\n\r\n"), Next()});
    EXPECT_LT(MillisecondsOf([&] { client.Head(server.Url("/")); }), 5000);
    EXPECT_EQ(client.Response.ContentLength, 1000);
    EXPECT_LT(
        MillisecondsOf([&] { EXPECT_THROW(client.Head(server.Url("/")), HttpProtocolError); }),
        5000);
    // The event gives the method and the Location text as the server sent it, not resolved against
    // the request URL.
    EXPECT_EQ(redirects, std::vector<std::string>{"HEAD /next"});
    EXPECT_TRUE(work.empty());
    // Both requests went over connection 1, so the unsent bodies did not cost the client its
    // connection.
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 1}));
}

TEST_F(ClientTest, ReadsBodiesByTheirFraming) {
    // contentLength is what the header announced, not how much arrived: the reply that closes
    // early delivers the 5 bytes of "short" and still reports 50. The 204 likewise reports 5
    // although its body is empty.
    const struct {
        const char* name;
        Reply reply;
        std::string body;
        std::int64_t contentLength;
    } cases[] = {
        {"content-length", Canned("200 OK", "Content-Length: 5\r\n", "hello"), "hello", 5},
        {"content-length, extra bytes ignored", Canned("200 OK", "Content-Length: 3\r\n", "hello"),
         "hel", 3},
        {"until close", Canned("200 OK", "", "all of it"), "all of it", -1},
        {"chunked",
         Canned("200 OK", "Transfer-Encoding: chunked\r\n", "4\r\nchun\r\n3\r\nked\r\n0\r\n\r\n"),
         "chunked", -1},
        {"chunked wins over content-length, which counts as absent",
         Canned("200 OK", "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n",
                "2\r\nok\r\n0\r\n\r\n"),
         "ok", -1},
        {"another coding than chunked: until close, its content-length absent",
         Canned("200 OK", "Content-Length: 2\r\nTransfer-Encoding: gzip\r\n", "abcdef"), "abcdef",
         -1},
        {"content-length, server closes early", Canned("200 OK", "Content-Length: 50\r\n", "short"),
         "short", 50},
        {"204 has none",
         {Send("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"), Next()},
         "",
         5},
        {"bytes in pieces",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab"), Pause(50), Drip("cdef", 20)},
         "abcdef",
         6},
        {"interim replies skipped",
         Canned("100 Continue", "",
                "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"),
         "hi", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Queue(c.reply);
        EXPECT_EQ(Get(server.Url("/")), c.body);
        // The name is a char pointer, so the literal is made a string to compare the text and not
        // two addresses.
        EXPECT_EQ(client.Response.ResponseCode, c.name == std::string("204 has none") ? 204 : 200);
        EXPECT_EQ(client.Response.ContentLength, c.contentLength);
    }
}

TEST_F(ClientTest, WorkEventsCountEachCopyInBlocksOf32KiB) {
    const std::string body = PatternBody(200000);
    // The pause after the first 10 body bytes lets the client read them together with the headers,
    // so the first event has a known size.
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body.substr(0, 10)),
                  Pause(100), Send(body.substr(10))});
    EXPECT_EQ(Get(server.Url("/")), body);
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.front(), 10);  // the bytes that came with the headers are the first block
    EXPECT_EQ(work.back(), 200000);
    for (std::size_t i = 1; i < work.size(); ++i) {
        // Within one copy the events carry a running total, so each must be larger than the one
        // before, by one block of 32768 bytes at most.
        EXPECT_GT(work[i], work[i - 1]);
        EXPECT_LE(work[i] - work[i - 1], 32768);
    }

    // Chunked: the count starts again with every chunk.
    work.clear();
    // 40000 is 9c40 in hexadecimal, the chunk size written below. It is more than one block, so
    // this chunk must be reported in at least two steps.
    const std::string big = PatternBody(40000);
    server.Queue(Canned("200 OK", "Transfer-Encoding: chunked\r\n",
                        "5\r\nhello\r\n9c40\r\n" + big + "\r\n3\r\nabc\r\n0\r\n\r\n"));
    EXPECT_EQ(Get(server.Url("/")), "hello" + big + "abc");
    // At least four events: one for the 5 bytes, two or more for the 40000, since 32768 leaves
    // 7232 over, and one for the last 3.
    ASSERT_GE(work.size(), 4u);
    EXPECT_EQ(work.front(), 5);
    EXPECT_EQ(work.back(), 3);
    // The last chunk takes a single event, so the one before it holds the full count of the large
    // chunk, without the 5 bytes that came earlier.
    EXPECT_EQ(work[work.size() - 2], 40000);

    // An error body is a copy of its own; HEAD has none.
    work.clear();
    server.Queue(Canned("404 Not Found", "Content-Length: 9\r\n", "not found"));
    EXPECT_THROW(Get(server.Url("/")), HttpProtocolError);
    EXPECT_EQ(work, std::vector<std::int32_t>{9});
    work.clear();
    server.Queue(Canned("200 OK", "Content-Length: 9\r\n", "not found"));
    client.Head(server.Url("/"));
    EXPECT_TRUE(work.empty());
}

TEST_F(ClientTest, SortsRedirectsAndErrorReplies) {
    // Every reply here must end in a protocol error, even the 201, because a Location header makes
    // it count as a redirect. A 302 without Location is still reported, with an empty target,
    // which gives "GET " with nothing after it. A 304 has no body, whatever length it announces.
    const struct {
        const char* name;
        Reply reply;
        int code;
        const char* redirect;  // null: none reported
        const char* errorBody;
    } cases[] = {
        {"404", Canned("404 Not Found", "Content-Length: 4\r\n", "gone"), 404, nullptr, "gone"},
        {"302 with Location",
         Canned("302 Found", "Location: http://x.invalid/y\r\nContent-Length: 2\r\n", "mv"), 302,
         "GET http://x.invalid/y", "mv"},
        {"302 without Location", Canned("302 Found", "Content-Length: 0\r\n"), 302, "GET ", ""},
        {"301 relative Location", Canned("301 Moved", "Location: ../b\r\nContent-Length: 0\r\n"),
         301, "GET ../b", ""},
        {"2xx with Location",
         Canned("201 Created", "Location: /new\r\nContent-Length: 3\r\n", "abc"), 201, "GET /new",
         "abc"},
        {"304",
         {Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n"), Next()},
         304,
         nullptr,
         ""},
        {"304 with Location", Canned("304 Not Modified", "Location: /l\r\n"), 304, "GET /l", ""},
        {"500 chunked",
         Canned("500 Oops", "Transfer-Encoding: chunked\r\n", "3\r\nbad\r\n0\r\n\r\n"), 500,
         nullptr, "bad"},
        {"401 until close", Canned("401 Unauthorized", "", "who"), 401, nullptr, "who"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        redirects.clear();
        server.Queue(c.reply);
        StringStream stream;
        try {
            client.Get(server.Url("/a/b"), stream);
            ADD_FAILURE() << "no error";
        } catch (const HttpProtocolError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.ErrorBody(), c.errorBody);
        }
        // The body of a failed request travels in the exception; the caller's stream must receive
        // none of it.
        EXPECT_EQ(stream.bytes, "");
        EXPECT_EQ(client.Response.ResponseCode, c.code);
        // A null redirect expects no event at all, which differs from an event with an empty
        // target.
        EXPECT_EQ(redirects,
                  c.redirect ? std::vector<std::string>{c.redirect} : std::vector<std::string>{});
    }
}

TEST_F(ClientTest, FailedErrorBodyReadReplacesTheRedirect) {
    // The first reply stops after 2 of 100 bytes and holds the connection open for 5 s, so a short
    // time-out is what ends the wait.
    client.ReadTimeout = 300;
    server.Queue(
        {Send("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 100\r\n\r\nab"), Hold(5000)});
    EXPECT_THROW(Get(server.Url("/")), http::ReadTimeoutError);
    // The redirect is not announced when reading its body fails: the caller gets the read error
    // alone.
    EXPECT_TRUE(redirects.empty());
    // Here the chunk announces 5 bytes and the connection is reset after 2. The outcome must be
    // the transport error, not the 404.
    server.Queue(
        {Send("HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), Reset()});
    try {
        Get(server.Url("/"));
        ADD_FAILURE() << "no error";
    } catch (const HttpProtocolError&) {
        ADD_FAILURE() << "the broken body must win";
    } catch (const HttpError&) {
    }
}

TEST_F(ClientTest, KeepsErrorBodiesSmallAndReadsThemOnlySoFar) {
    // 64 KiB kept, up to 1 MiB read and dropped, and no further: the rest of
    // an error body, chunked or not, may be endless.
    const std::string body(8 << 20, 'e');
    // The same 8 MiB in three framings: by length, as a single chunk (8388608 is 800000 in
    // hexadecimal), and until the connection closes.
    const Reply replies[] = {
        Canned("500 Oops", "Content-Length: 8388608\r\n", body),
        Canned("500 Oops", "Transfer-Encoding: chunked\r\n", "800000\r\n" + body + "\r\n0\r\n\r\n"),
        Canned("404 Gone", "", body),
    };
    for (const Reply& reply : replies) {
        work.clear();
        server.Queue(reply);
        try {
            Get(server.Url("/"));
            ADD_FAILURE() << "no error";
        } catch (const HttpProtocolError& e) {
            // The kept part is cut at 65536 bytes without any error of its own, so the caller
            // still learns the status.
            EXPECT_EQ(e.ErrorBody(), std::string(64 * 1024, 'e'));
        }
        ASSERT_FALSE(work.empty());
        // The running count shows where reading stopped: at 1048576 bytes, an eighth of the body.
        // The chunked reply gives the same number because its body is one chunk.
        EXPECT_EQ(work.back(), 1 << 20);
    }
    // The connection of a body left half read is not used again.
    server.Queue(Canned("200 OK", "Content-Length: 2\r\n", "ok"));
    EXPECT_EQ(Get(server.Url("/")), "ok");
    // Four requests on four connections: after each broken-off body the next request opened a new
    // one.
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ClientTest, AHeadersHandlerCanLeaveASuccessfulBodyUnread) {
    std::vector<std::string> seen;
    // The flag arrives as true, so a handler that does not touch it gets the body. This one
    // declines the chunked reply, whose length is -1, and accepts the one of 5 bytes.
    client.OnHeadersAvailable = [&seen](http::HttpClient& sender, bool& vContinue) {
        EXPECT_TRUE(vContinue);
        seen.push_back(std::to_string(sender.Response.ResponseCode) + " " +
                       std::to_string(sender.Response.ContentLength));
        vContinue = sender.Response.ContentLength > 0;
    };
    // The server sends one chunk and then stays silent for 20 s, so a client that tried to read
    // the body to its end would miss the limit of 1 s below.
    server.Queue(
        {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"), Hold(20000)});
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), Next()});
    server.Queue({Send("HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx"), Next()});
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"), Next()});
    // Left unread: the endless chunked body costs nothing, and the connection goes.
    EXPECT_LT(MillisecondsOf([&] { EXPECT_EQ(Get(server.Url("/")), ""); }), 1000);
    // Declining the body is not a failure: Get returns normally and the status can still be read.
    EXPECT_EQ(client.Response.ResponseCode, 200);
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(Get(server.Url("/")), "hello");
    // Neither an error reply nor a HEAD asks.
    EXPECT_THROW(Get(server.Url("/")), HttpProtocolError);
    client.Head(server.Url("/"));
    // Four requests but only two entries: the handler ran for the two successful GETs.
    EXPECT_EQ(seen, (std::vector<std::string>{"200 -1", "200 5"}));
    // Connection 1 was given up with its body unread. The other three replies were finished
    // properly, so they share connection 2.
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 2, 2, 2}));
}

TEST_F(ClientTest, ResolvesRelativeUrlsAgainstThePreviousRequest) {
    server.Default(Canned("200 OK", "Content-Length: 0\r\n"));
    // Each request becomes the base for the next. From /a/x/y?z, "../b/c?d" drops the last
    // segment, goes up from /a/x/ to /a/ and gives /a/b/c?d. Later "?q=1" keeps the path /abs and
    // adds only the query, and "rel" replaces the last segment and drops that query.
    client.Head(server.Url("/a/x/y?z"));
    client.Head("../b/c?d");
    client.Head("/abs");
    client.Head("?q=1");
    client.Head("rel");
    const std::vector<std::string> expected = {"HEAD /a/x/y?z HTTP/1.1", "HEAD /a/b/c?d HTTP/1.1",
                                               "HEAD /abs HTTP/1.1", "HEAD /abs?q=1 HTTP/1.1",
                                               "HEAD /rel HTTP/1.1"};
    EXPECT_EQ(server.RequestLines(), expected);
    http::HttpClient fresh;
    EXPECT_THROW(fresh.Head("/abs"), HttpError);  // nothing to resolve against yet
}

TEST_F(ClientTest, SendsCookiesBackToMatchingUrlsOnly) {
    // Through the server as a proxy, so that any host name can be used.
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = server.Port();
    // The three cookies differ in reach: host goes back to a.example.test only, under the default
    // path /dir; dom goes to the whole domain; v2 is kept to the host and to /dir.
    server.Route("GET http://a.example.test/dir/set",
                 Canned("200 OK",
                        "Set-Cookie: host=1\r\nSet-Cookie: dom=2; Domain=example.test; Path=/\r\n"
                        "Set-Cookie2: v2=3; Version=1; Path=\"/dir\"\r\nContent-Length: 0\r\n"));
    server.Default(Canned("200 OK", "Content-Length: 0\r\n"));
    Get("http://a.example.test/dir/set");
    Get("http://a.example.test/dir/next");
    Get("http://a.example.test/elsewhere");
    Get("http://b.example.test/dir/x");
    Get("http://example.test.evil.invalid/dir/x");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Returns the value of the Cookie header, or an empty string without one. The marker is 10
    // characters long, counting its leading line break, so the value starts at at + 10. The search
    // for the end starts at at + 2, or it would find the marker's own line break.
    auto cookieOf = [](const std::string& request) {
        const std::size_t at = request.find("\r\nCookie: ");
        if (at == std::string::npos) return std::string();
        return request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
    };
    EXPECT_EQ(cookieOf(requests[0]), "");
    // The path /dir is longer than /, so host and v2 come before dom, although v2 was stored after
    // it. Between equal paths the order of storing decides.
    EXPECT_EQ(cookieOf(requests[1]), "host=1; v2=3; dom=2");
    EXPECT_EQ(cookieOf(requests[2]), "dom=2");
    // Another host in the same domain gets only the cookie that carries a Domain attribute.
    EXPECT_EQ(cookieOf(requests[3]), "dom=2");
    EXPECT_EQ(cookieOf(requests[4]), "");
    // The Cookie header comes last, after User-Agent.
    EXPECT_NE(requests[1].find("(Quillmar Update)\r\nCookie: host=1; v2=3; dom=2\r\n\r\n"),
              std::string::npos);
}

TEST_F(ClientTest, NeitherStoresNorSendsCookiesWhenNotAllowed) {
    client.AllowCookies = false;
    server.Queue(Canned("200 OK", "Set-Cookie: a=1\r\nContent-Length: 0\r\n"));
    server.Queue(Canned("200 OK", "Content-Length: 0\r\n"));
    server.Queue(Canned("200 OK", "Content-Length: 0\r\n"));
    Get(server.Url("/"));
    Get(server.Url("/"));
    // The second request shows that nothing is sent while cookies are off. Allowing them before
    // the third shows that the cookie of the first reply was not quietly stored either.
    client.AllowCookies = true;
    Get(server.Url("/"));
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("Cookie"), std::string::npos);
}

TEST_F(ClientTest, BoundsWhatAServerCanSend) {
    // Replies that end in Hold keep the connection open, so the client has to give up by its own
    // limits. The overflowing chunk size has 18 hexadecimal digits, 72 bits, too many for a 64-bit
    // number. In the chunk without CRLF, "c" stands where the line break after 2 bytes belongs.
    // The cut-off chunk announces 10 in hexadecimal, 16 bytes, and delivers 3.
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"endless status line", {Send("HTTP/1.1 200 " + std::string(100000, 'a')), Hold(5000)}},
        {"endless header block",
         {Send("HTTP/1.1 200 OK\r\n"), Send([] {
              std::string h;
              while (h.size() < 70000) h += "X-Filler: yyyyyyyyyyyyyyyyyyyyyyyy\r\n";
              return h;
          }()),
          Hold(5000)}},
        {"not HTTP", {Send("<html><body>hello</body></html>\r\n\r\n"), Hold(5000)}},
        {"folded header", Canned("200 OK", "A: 1\r\n  2\r\nContent-Length: 0\r\n")},
        {"too many interim replies",
         {Send([] {
              std::string h;
              for (int i = 0; i < 40; ++i) h += "HTTP/1.1 100 Continue\r\n\r\n";
              return h;
          }()),
          Hold(5000)}},
        {"chunk size overflow",
         Canned("200 OK", "Transfer-Encoding: chunked\r\n", "ffffffffffffffffff\r\n")},
        {"chunk without CRLF",
         Canned("200 OK", "Transfer-Encoding: chunked\r\n", "2\r\nabc\r\n0\r\n\r\n")},
        {"chunked body cut off", Canned("200 OK", "Transfer-Encoding: chunked\r\n", "10\r\nabc")},
        {"reset mid-body",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), Reset()}},
        {"closed before reply", {Close()}},
        {"two content-lengths that differ",
         Canned("200 OK", "Content-Length: 5\r\nContent-Length: 9\r\n", "123456789")},
        {"two content-lengths that differ, on HEAD too",
         Canned("200 OK", "Content-Length: 5\r\ncontent-length:  6\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Queue(c.reply);
        // The two narrower errors are caught first, because the general handler would accept them
        // as well. A time-out would mean that the client kept waiting for more, and a protocol
        // error that it took the bytes for a proper reply with a status.
        try {
            Get(server.Url("/"));
            ADD_FAILURE() << "no error";
        } catch (const http::ReadTimeoutError&) {
            ADD_FAILURE() << "bounded by size, not by time";
        } catch (const HttpProtocolError&) {
            ADD_FAILURE() << "not a reply";
        } catch (const HttpError&) {
        }
    }
}

TEST_F(ClientTest, StreamFailurePassesOut) {
    // The exception comes from the caller's own stream, not from the network, and has to leave Get
    // so that the caller learns the real cause.
    struct Failing : http::OutputStream {
        void Write(const char*, std::size_t) override { throw std::runtime_error("disk full"); }
    } failing;
    server.Queue(Canned("200 OK", "Content-Length: 3\r\n", "abc"));
    EXPECT_THROW(client.Get(server.Url("/"), failing), std::runtime_error);
}

}  // namespace
}  // namespace quillmar::testing
