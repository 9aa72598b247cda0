#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/http/client_fixture.h"

namespace quillmar::testing {
namespace {

using http::ConnectTimeoutError;
using http::HttpError;
using http::InterruptedError;
using http::ReadTimeoutError;

// A loopback listener that never accepts, its queue filled up so that a further
// connect gets no answer at all: the one way to make a connect on 127.0.0.1 hang.
class UnansweredPort {
  public:
    UnansweredPort() : listener_(ListenLoopback(0, 0)) {
        http::net::Address address;
        std::vector<http::net::Address> found;
        http::net::Resolve("127.0.0.1", Port(), found);
        address = found.at(0);
        for (int i = 0; i < 16; ++i) {
            http::net::Socket filler = http::net::OpenStream(address);
            if (http::net::StartConnect(filler, address) == http::net::ConnectStart::InProgress &&
                http::net::WaitWritable(filler, 200) != http::net::Wait::Ready) {
                return;  // this one hangs: the queue is full
            }
            fillers_.push_back(std::move(filler));
        }
    }
    std::uint16_t Port() const { return LocalPort(listener_); }
    bool Full() const { return fillers_.size() < 16; }

  private:
    http::net::Socket listener_;
    std::vector<http::net::Socket> fillers_;
};

TEST_F(ClientTest, ReadTimeoutBoundsEveryWait) {
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"no status line", {Hold(20000)}},
        {"headers stop", {Send("HTTP/1.1 200 OK\r\nContent-"), Hold(20000)}},
        {"body stops", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(20000)}},
        {"chunked body stops",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), Hold(20000)}},
    };
    client.ReadTimeout = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Queue(c.reply);
        const long long ms =
            MillisecondsOf([&] { EXPECT_THROW(Get(server.Url("/")), ReadTimeoutError); });
        EXPECT_GE(ms, 290);
        EXPECT_LT(ms, 5000);  // a 300 ms time-out, not the 20 s stall
    }
}

TEST_F(ClientTest, SlowTransferThatKeepsMovingNeverTimesOut) {
    // 50 bytes 100 ms apart: 5 s in all, twice the read time-out, and each
    // pause a 25th of it (a loaded machine may stretch a pause many times).
    client.ReadTimeout = 2500;
    const std::string body = "slow-but-on-slow-but-on-slow-but-on-slow-but-on!!!";
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n"), Drip(body, 100)});
    EXPECT_EQ(Get(server.Url("/")), body);
}

TEST_F(ClientTest, ReadTimeoutOfThreeSeconds) {
    client.ReadTimeout = 3000;
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(30000)});
    StringStream stream;
    const long long ms = MillisecondsOf(
        [&] { EXPECT_THROW(client.Get(server.Url("/"), stream), ReadTimeoutError); });
    EXPECT_GE(ms, 2990);
    EXPECT_LT(ms, 10000);            // not the 30 s stall
    EXPECT_EQ(stream.bytes, "abc");  // what came before the stall is in the stream
}

TEST_F(ClientTest, RefusedConnectionIsAnHttpErrorAtOnce) {
    client.ConnectTimeout = 30000;
    const RefusingPort refusing;
    // Nobody can start listening there while the test runs.
    EXPECT_FALSE(ListenLoopback(refusing.Port(), 1).Valid());
    const std::string url = refusing.Url("/");
    const long long ms = MillisecondsOf([&] {
        try {
            client.Head(url);
            ADD_FAILURE() << "no error";
        } catch (const ConnectTimeoutError&) {
            ADD_FAILURE() << "refused is not a time-out";
        } catch (const HttpError&) {
        }
    });
    EXPECT_LT(ms, 5000);  // at once, not after the 30 s connect time-out
}

TEST_F(ClientTest, ConnectTimeoutWhenNoAnswerComes) {
    UnansweredPort port;
    if (!port.Full()) GTEST_SKIP() << "this system answers every loopback connect";
    client.ConnectTimeout = 400;
    const long long ms = MillisecondsOf([&] {
        EXPECT_THROW(client.Head("http://127.0.0.1:" + std::to_string(port.Port()) + "/"),
                     ConnectTimeoutError);
    });
    EXPECT_GE(ms, 390);
    EXPECT_LT(ms, 5000);  // the 400 ms time-out, not a wait without end
}

// Far below the minute that the stalls below last, far above the fraction of a
// second an interrupted wait needs.
constexpr auto kPromptInterrupt = std::chrono::seconds(5);

TEST_F(ClientTest, InterruptEndsAStalledRequestPromptly) {
    client.ReadTimeout = 60000;
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(60000)});
    // Interrupted from another thread once the first body bytes are in, while
    // the client waits for the rest.
    std::promise<void> bytesIn;
    client.OnWork = [&, once = false](http::HttpClient&, http::WorkMode, std::int32_t) mutable {
        if (!once) bytesIn.set_value();
        once = true;
    };
    std::chrono::steady_clock::time_point interruptedAt{};
    std::thread interrupter([&, started = bytesIn.get_future()] {
        if (started.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return;
        interruptedAt = std::chrono::steady_clock::now();
        client.Interrupt();
    });
    EXPECT_THROW(Get(server.Url("/")), InterruptedError);
    const auto thrownAt = std::chrono::steady_clock::now();
    interrupter.join();
    ASSERT_NE(interruptedAt, std::chrono::steady_clock::time_point{}) << "no body bytes came";
    EXPECT_LT(thrownAt - interruptedAt, kPromptInterrupt);
    // The flag stays: later requests fail at once, without connecting.
    const int connections = server.Connections();
    EXPECT_THROW(client.Head(server.Url("/")), InterruptedError);
    EXPECT_EQ(server.Connections(), connections);
}

TEST_F(ClientTest, InterruptEndsAHangingConnect) {
    UnansweredPort port;
    if (!port.Full()) GTEST_SKIP() << "this system answers every loopback connect";
    client.ConnectTimeout = 60000;
    // Nothing tells from outside that the connect is under way; it hangs for a
    // minute, so the interrupt lands inside it, and the time counts from there.
    std::chrono::steady_clock::time_point interruptedAt{};
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        interruptedAt = std::chrono::steady_clock::now();
        client.Interrupt();
    });
    EXPECT_THROW(client.Head("http://127.0.0.1:" + std::to_string(port.Port()) + "/"),
                 InterruptedError);
    const auto thrownAt = std::chrono::steady_clock::now();
    interrupter.join();
    EXPECT_LT(thrownAt - interruptedAt, kPromptInterrupt);
}

}  // namespace
}  // namespace quillmar::testing
