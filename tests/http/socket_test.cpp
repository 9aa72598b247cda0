#include "http/socket.h"

#include <gtest/gtest.h>

#include "tests/support/loopback.h"

namespace quillmar::http::net {
namespace {

using testing::Accept;
using testing::ListenLoopback;
using testing::LocalPort;

// A connected pair on loopback: the client end from OpenStream, the server end from Accept.
struct Pair {
    Socket listener = ListenLoopback(0, 4);
    Socket client, server;
    Pair() {
        std::vector<Address> found;
        EXPECT_TRUE(Resolve("127.0.0.1", LocalPort(listener), found));
        client = OpenStream(found.at(0));
        const ConnectStart start = StartConnect(client, found.at(0));
        EXPECT_NE(start, ConnectStart::Failed);
        server = Accept(listener);
        EXPECT_EQ(WaitWritable(client, 5000), Wait::Ready);
        EXPECT_EQ(ConnectResult(client), 0);
    }
};

bool ReceiveWouldBlock(const Socket& socket) {
    char byte;
    return Receive(socket, &byte, 1) < 0 && WouldBlock(LastError());
}

TEST(Socket, StartsTheSystemsSockets) {
    EXPECT_TRUE(StartSockets());
    EXPECT_TRUE(StartSockets());  // once per process; later calls give the same answer
}

TEST(Socket, SetBlockingSwitchesBothWaysAndSaysSo) {
    Pair pair;
    ASSERT_TRUE(pair.client.Valid() && pair.server.Valid());
    // The client's socket never blocks: with nothing sent, a read returns at once.
    EXPECT_TRUE(ReceiveWouldBlock(pair.client));
    ASSERT_TRUE(SetBlocking(pair.server, false));
    EXPECT_TRUE(ReceiveWouldBlock(pair.server));
    ASSERT_TRUE(SetBlocking(pair.server, true));
    ASSERT_TRUE(SetBlocking(pair.server, true));  // already so: still a success
    ASSERT_EQ(Send(pair.client, "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(Receive(pair.server, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

TEST(Socket, SetBlockingReportsAHandleThatIsNoLongerASocket) {
    Socket socket = ListenLoopback(0, 1);
    ASSERT_TRUE(socket.Valid());
    const NativeSocket closed = socket.Handle();
    socket.Close();
    Socket stale(closed);
    EXPECT_FALSE(SetBlocking(stale, false));
    EXPECT_FALSE(SetBlocking(stale, true));
    stale.Release();  // not ours to close again
}

}  // namespace
}  // namespace quillmar::http::net
