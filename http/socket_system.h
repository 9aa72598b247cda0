#ifndef QUILLMAR_HTTP_SOCKET_SYSTEM_H
#define QUILLMAR_HTTP_SOCKET_SYSTEM_H

// Internal to the socket shim (and to the tests' loopback servers): the
// system's socket headers and the few names that differ between them, so that
// the code written once for both (socket_common.cpp) reads the same on each.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "http/socket.h"

namespace quillmar::http::net {

#ifdef _WIN32
using RawSocket = SOCKET;
using AddressLength = int;
// Windows has no close-on-exec flag for sockets: they are not inherited unless asked.
constexpr int kCloseOnExec = 0;
// There SO_REUSEADDR would let another socket take a port that is listened on.
constexpr bool kReuseListenAddress = false;
// No other socket can bind the socket's port, whatever its options.
inline void ClaimPortExclusively(RawSocket socket) {
    const BOOL on = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
}
inline RawSocket AcceptRaw(RawSocket listener) { return ::accept(listener, nullptr, nullptr); }
inline void CloseRaw(RawSocket socket) { ::closesocket(socket); }
#else
using RawSocket = int;
using AddressLength = socklen_t;
constexpr int kCloseOnExec = SOCK_CLOEXEC;
// A listener's port can be taken again at once after it is closed.
constexpr bool kReuseListenAddress = true;
// Without SO_REUSEADDR no other socket can bind the port, listening or not.
inline void ClaimPortExclusively(RawSocket) {}
inline void CloseRaw(RawSocket socket) { ::close(socket); }
inline RawSocket AcceptRaw(RawSocket listener) {
    int fd;
    do {
        fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
#endif

inline RawSocket Raw(const Socket& socket) { return static_cast<RawSocket>(socket.Handle()); }
// Winsock's INVALID_SOCKET (~0) reads as kInvalidSocket too.
inline Socket Own(RawSocket raw) { return Socket(static_cast<NativeSocket>(raw)); }

// A TCP socket of the family, blocking, not handed to child processes.
inline Socket NewStreamSocket(int family) {
    if (!StartSockets()) return Socket();
    return Own(::socket(family, SOCK_STREAM | kCloseOnExec, IPPROTO_TCP));
}

}  // namespace quillmar::http::net

#endif
