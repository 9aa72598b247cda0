/*
 * Makes the loopback sockets that the tests serve from. Listening and exclusive binding share one
 * bind helper for both address families; when a step after creation fails, the socket is closed
 * and returned, so callers need only test Valid(). Binding to port 0 leaves the choice to the
 * system, and LocalPort then tells which port it was.
 */
#include "tests/support/loopback.h"

#include "http/socket_system.h"

namespace quillmar::testing {

using namespace http::net;

namespace {

// Binds to 127.0.0.1 (or ::1) at port; false on failure.
bool BindToLoopback(const Socket& socket, std::uint16_t port, bool ipv6) {
    int rc;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        rc = ::bind(Raw(socket), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(Raw(socket), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    return rc == 0;
}

}  // namespace

Socket ListenLoopback(std::uint16_t port, int backlog, bool ipv6) {
    Socket socket = NewStreamSocket(ipv6 ? AF_INET6 : AF_INET);
    if (!socket.Valid()) return socket;
    // The option has to be set before the bind, which is when the system looks at it.
    if (kReuseListenAddress) {
        const int one = 1;
        ::setsockopt(Raw(socket), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
                     sizeof one);
    }
    if (!BindToLoopback(socket, port, ipv6) || ::listen(Raw(socket), backlog) != 0) socket.Close();
    return socket;
}

Socket BindLoopbackExclusively() {
    Socket socket = NewStreamSocket(AF_INET);
    if (!socket.Valid()) return socket;
    ClaimPortExclusively(Raw(socket));
    // Port 0 takes a free port; with no listen call after it, a connect there finds no one.
    if (!BindToLoopback(socket, 0, false)) socket.Close();
    return socket;
}

Socket Accept(const Socket& listener) {
    Socket socket = Own(AcceptRaw(Raw(listener)));
    // On some systems an accepted socket inherits the listener's non-blocking mode, so blocking
    // mode is set explicitly.
    if (socket.Valid() && !SetBlocking(socket, true)) socket.Close();
    return socket;
}

std::uint16_t LocalPort(const Socket& socket) {
    sockaddr_storage address{};
    AddressLength size = sizeof address;
    if (::getsockname(Raw(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    // The family stored by the system decides which layout the port is read from.
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace quillmar::testing
