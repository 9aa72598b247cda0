#include <gtest/gtest.h>

#include <thread>

#include "http/socket.h"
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
    UnansweredPort() : listener_(http::net::ListenLoopback(0, 0)) {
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
    std::uint16_t Port() const { return http::net::LocalPort(listener_); }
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
        {"no status line", {Hold(5000)}},
        {"headers stop", {Send("HTTP/1.1 200 OK\r\nContent-"), Hold(5000)}},
        {"body stops", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(5000)}},
        {"chunked body stops",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"), Hold(5000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Queue(c.reply);
        const long long ms =
            MillisecondsOf([&] { EXPECT_THROW(Get(server.Url("/")), ReadTimeoutError); });
        EXPECT_GE(ms, 290);
        EXPECT_LT(ms, 1500);
    }
}

TEST_F(ClientTest, SlowTransferThatKeepsMovingNeverTimesOut) {
    // 12 bytes 100 ms apart: 1.2 s in all, four times the read time-out.
    server.Queue(
        {Send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n"), Drip("slow-but-on!", 100)});
    EXPECT_EQ(Get(server.Url("/")), "slow-but-on!");
}

TEST_F(ClientTest, ReadTimeoutOfThreeSeconds) {
    client.ReadTimeout = 3000;
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(8000)});
    StringStream stream;
    const long long ms = MillisecondsOf(
        [&] { EXPECT_THROW(client.Get(server.Url("/"), stream), ReadTimeoutError); });
    EXPECT_GE(ms, 2990);
    EXPECT_LT(ms, 4000);
    EXPECT_EQ(stream.bytes, "abc");  // what came before the stall is in the stream
}

TEST_F(ClientTest, RefusedConnectionIsAnHttpErrorAtOnce) {
    const std::string url = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/";
    const long long ms = MillisecondsOf([&] {
        try {
            client.Head(url);
            ADD_FAILURE() << "no error";
        } catch (const ConnectTimeoutError&) {
            ADD_FAILURE() << "refused is not a time-out";
        } catch (const HttpError&) {
        }
    });
    EXPECT_LT(ms, 900);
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
    EXPECT_LT(ms, 1500);
}

TEST_F(ClientTest, InterruptEndsAStalledRequestPromptly) {
    client.ReadTimeout = 10000;
    server.Queue({Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Hold(8000)});
    std::thread interrupter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.Interrupt();
    });
    const long long ms =
        MillisecondsOf([&] { EXPECT_THROW(Get(server.Url("/")), InterruptedError); });
    interrupter.join();
    EXPECT_LT(ms, 800);
    // The flag stays: later requests fail at once, without connecting.
    const int connections = server.Connections();
    EXPECT_THROW(client.Head(server.Url("/")), InterruptedError);
    EXPECT_EQ(server.Connections(), connections);
}

TEST_F(ClientTest, InterruptEndsAHangingConnect) {
    UnansweredPort port;
    if (!port.Full()) GTEST_SKIP() << "this system answers every loopback connect";
    client.ConnectTimeout = 10000;
    std::thread interrupter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client.Interrupt();
    });
    const long long ms = MillisecondsOf([&] {
        EXPECT_THROW(client.Head("http://127.0.0.1:" + std::to_string(port.Port()) + "/"),
                     InterruptedError);
    });
    interrupter.join();
    EXPECT_LT(ms, 800);
}

}  // namespace
}  // namespace quillmar::testing
