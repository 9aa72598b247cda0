// Persistent connections: which replies leave the connection open for the next
// request, and what happens when the server has closed it meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/http/client_fixture.h"

namespace quillmar::testing {
namespace {

using http::HttpError;

// Waits until the server has seen count connections end; false after boundMs.
bool WaitForClosed(const ScriptedServer& server, int count, int boundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    // The count is looked at before the deadline, so a close that lands during the last sleep
    // still gives true.
    while (server.Closed() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// After this reply the server waits up to 20 s for another request on the same connection, so its
// own idle limit does not decide these tests.
const Reply kOk = {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Next(20000)};

// Read time-outs: short where one is awaited, and far from any busy machine's
// delays where the request must succeed.
constexpr int kAwaitedTimeoutMs = 300;
constexpr int kNoTimeoutMs = 20000;

// Each row has its own server and client, so connection numbers start at 1: {1, 1} means the
// second request reused the first one's connection, {1, 2} that the client opened another. The
// queued reply serves the first request, the default the second.
TEST(KeepAlive, TheReplyDecidesWhetherTheNextRequestSharesItsConnection) {
    enum class Method { Get, Head };
    const struct {
        const char* name;
        Method method;
        Reply first;
        std::vector<int> connections;  // of the first and the second request
        // Last and with a default, so rows can leave it out; only the one that stalls inside its
        // body sets it, to 300 ms.
        int firstTimeoutMs = kNoTimeoutMs;  // short only where the first awaits a time-out
    } cases[] = {
        {"length, read whole",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), Next(20000)},
         {1, 1}},
        {"chunked, read to its last chunk",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"),
          Next(20000)},
         {1, 1}},
        {"HEAD, whatever length it announces",
         Method::Head,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"), Next(20000)},
         {1, 1}},
        {"204", Method::Get, {Send("HTTP/1.1 204 No Content\r\n\r\n"), Next(20000)}, {1, 1}},
        {"error reply, its body read whole",
         Method::Get,
         {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"), Next(20000)},
         {1, 1}},
        {"redirect",
         Method::Head,
         {Send("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 9\r\n\r\n"), Next(20000)},
         {1, 1}},
        {"Connection: close",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"), Next(20000)},
         {1, 2}},
        {"close among other tokens",
         Method::Head,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nconnection: Upgrade ,CLOSE\r\n\r\n"),
          Next(20000)},
         {1, 2}},
        {"HTTP/1.0",
         Method::Get,
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"), Next(20000)},
         {1, 2}},
        {"bytes beyond the announced length",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello"), Next(20000)},
         {1, 2}},
        {"closed before its length",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort"), Close()},
         {1, 2}},
        {"read to its close", Method::Get, {Send("HTTP/1.1 200 OK\r\n\r\nall"), Close()}, {1, 2}},
        {"time-out inside the body",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), Hold(5000)},
         {1, 2},
         kAwaitedTimeoutMs},
        {"malformed chunk",
         Method::Get,
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"),
          Next(20000)},
         {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        http::HttpClient client;
        client.ReadTimeout = c.firstTimeoutMs;
        server.Queue(c.first);
        server.Default(kOk);
        // Rows with a broken or stalled reply may make this request throw; an HttpError must not
        // end the test before the second request.
        try {
            StringStream ignored;
            if (c.method == Method::Get)
                client.Get(server.Url("/1"), ignored);
            else
                client.Head(server.Url("/1"));
        } catch (const HttpError&) {
            // Whether the first request fails is told elsewhere; here only where the next goes.
        }
        StringStream stream;
        client.ReadTimeout = kNoTimeoutMs;
        client.Get(server.Url("/2"), stream);
        // Bytes left over from the first reply would show here: with length 3 and body "hello",
        // the unread "lo" would come before the second status line on a shared connection.
        EXPECT_EQ(stream.bytes, "ok");
        EXPECT_EQ(server.RequestConnections(), c.connections);
    }
}

// The client sends on a kept connection that the server then ends, and must repeat the request
// without the caller noticing, after an orderly close as after a reset.
TEST_F(ClientTest, ARequestThatFindsItsConnectionClosedGoesOnceMoreOnANewOne) {
    client.ReadTimeout = kNoTimeoutMs;
    for (const Step& end : {Close(), Reset()}) {
        // The client comes from the fixture and lives through both rounds, while a new server
        // starts its connection numbers and request list afresh.
        ScriptedServer fresh;
        fresh.Queue(kOk);
        fresh.Queue({end});  // reads the second request, then ends the connection unanswered
        fresh.Queue(kOk);
        EXPECT_EQ(Get(fresh.Url("/a")), "ok");
        EXPECT_EQ(Get(fresh.Url("/b")), "ok");
        EXPECT_EQ(
            fresh.RequestLines(),
            (std::vector<std::string>{"GET /a HTTP/1.1", "GET /b HTTP/1.1", "GET /b HTTP/1.1"}));
        // /a and the first /b share connection 1; the repeat of /b goes on connection 2.
        EXPECT_EQ(fresh.RequestConnections(), (std::vector<int>{1, 1, 2}));
    }
}

// The limits of the repeat: a second close, a reply already begun or a time-out must reach the
// caller. The requests the server read tell whether /b was sent again: /a and /b make 2, a repeat
// makes 3.
TEST(KeepAlive, OnlyOnceAndOnlyBeforeTheFirstByteOfTheReply) {
    const struct {
        const char* name;
        std::vector<Reply> after;  // the replies after the first, kept, one
        int requests;
        int secondTimeoutMs = kNoTimeoutMs;  // short only where the second awaits a time-out
    } cases[] = {
        {"closed again on the new connection", {{Close()}, {Close()}}, 3},
        {"the reply had begun", {{Send("HTTP/1.1 200 OK\r\n"), Close()}}, 2},
        {"a time-out is no closed connection", {{Hold(2000)}}, 2, kAwaitedTimeoutMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        http::HttpClient client;
        server.Queue(kOk);
        for (const Reply& reply : c.after) server.Queue(reply);
        StringStream first, second;
        client.ReadTimeout = kNoTimeoutMs;
        client.Get(server.Url("/a"), first);
        // Changed only once /a is through, so that the short time-out cannot fail the request that
        // sets up the kept connection.
        client.ReadTimeout = c.secondTimeoutMs;
        EXPECT_THROW(client.Get(server.Url("/b"), second), HttpError);
        EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.requests));
    }
}

TEST_F(ClientTest, AConnectionTheServerClosedWhileIdleIsNotUsed) {
    client.ReadTimeout = kNoTimeoutMs;
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), Next(100)});
    server.Default(kOk);
    EXPECT_EQ(Get(server.Url("/a")), "ok");
    // Without this wait /b could arrive within the 100 ms and share connection 1, and the checks
    // below would mean nothing.
    ASSERT_TRUE(WaitForClosed(server, 1, 5000));
    EXPECT_EQ(Get(server.Url("/b")), "ok");
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 2}));
}

// A request to another server gives up the kept connection, so going back to the first server
// opens a second one there.
TEST_F(ClientTest, AnotherServerCostsTheKeptConnection) {
    client.ReadTimeout = kNoTimeoutMs;
    ScriptedServer other;
    server.Default(kOk);
    other.Default(kOk);
    EXPECT_EQ(Get(server.Url("/a")), "ok");
    EXPECT_EQ(Get(other.Url("/b")), "ok");
    // Closed by the client: the server would have kept it for 20 s.
    EXPECT_TRUE(WaitForClosed(server, 1, 5000));
    EXPECT_EQ(Get(server.Url("/c")), "ok");
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 2}));
}

// With a proxy the kept connection belongs to the proxy's address, not to the host in the URL, so
// a change of host and port does not cost it.
TEST_F(ClientTest, ThroughAProxyEveryHostSharesTheConnectionToIt) {
    client.ReadTimeout = kNoTimeoutMs;
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = server.Port();
    server.Default(kOk);
    // Names under .invalid never resolve, so a reply can come only from the scripted server acting
    // as the proxy.
    EXPECT_EQ(Get("http://a.example.invalid/x"), "ok");
    EXPECT_EQ(Get("http://b.example.invalid:8080/y"), "ok");
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 1}));
}

// A failed stream leaves part of the reply untaken, so its connection cannot serve another
// request; after an interrupt no request may go out at all.
TEST_F(ClientTest, AnInterruptOrAFailedStreamClosesTheKeptConnection) {
    client.ReadTimeout = kNoTimeoutMs;
    struct Failing : http::OutputStream {
        void Write(const char*, std::size_t) override { throw std::runtime_error("disk full"); }
    } failing;
    server.Default(kOk);
    EXPECT_EQ(Get(server.Url("/a")), "ok");
    EXPECT_THROW(client.Get(server.Url("/b"), failing), std::runtime_error);
    EXPECT_TRUE(WaitForClosed(server, 1, 5000));  // the body was not taken to its end
    EXPECT_EQ(Get(server.Url("/c")), "ok");
    // /b did go out on connection 1 before its stream failed; /c then needed connection 2.
    EXPECT_EQ(server.RequestConnections(), (std::vector<int>{1, 1, 2}));

    // No request is under way here; the interrupt is remembered and makes the next call throw.
    client.Interrupt();
    EXPECT_THROW(client.Head(server.Url("/d")), http::InterruptedError);
    // The count runs from the server's start: connection 1 ended with the failed stream, and
    // connection 2, kept after /c, is the second.
    EXPECT_TRUE(WaitForClosed(server, 2, 5000));
    EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
}  // namespace quillmar::testing
