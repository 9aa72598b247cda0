// Winsock half of the socket shim.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "http/socket.h"

namespace quillmar::http::net {
namespace {

SOCKET Raw(const Socket& socket) { return static_cast<SOCKET>(socket.Handle()); }

NativeSocket Wrap(SOCKET socket) {
    return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<NativeSocket>(socket);
}

// select() instead of WSAPoll: WSAPoll misses refused connects on some Windows versions.
Wait SelectFor(const Socket& socket, bool write, int timeoutMs) {
    fd_set wanted, failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(Raw(socket), &wanted);
    FD_SET(Raw(socket), &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = ::select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &failed,
                            timeoutMs < 0 ? nullptr : &limit);
    if (rc == SOCKET_ERROR) return Wait::Failed;
    // A socket in the except set (a refused connect) counts as ready: the next call reports it.
    return rc == 0 ? Wait::TimedOut : Wait::Ready;
}

}  // namespace

bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
        if (data.wVersion == MAKEWORD(2, 2)) return true;
        ::WSACleanup();  // started, but not with the version asked for
        return false;
    }();
    return started;
}

void Socket::Close() {
    if (handle_ != kInvalidSocket) {
        ::closesocket(static_cast<SOCKET>(handle_));
        handle_ = kInvalidSocket;
    }
}

bool Resolve(const std::string& host, std::uint16_t port, std::vector<Address>& out) {
    if (!StartSockets()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    for (addrinfo* item = list; item; item = item->ai_next) {
        if (item->ai_addrlen > sizeof(Address::bytes)) continue;
        Address address;
        address.family = item->ai_family;
        address.length = static_cast<unsigned>(item->ai_addrlen);
        std::memcpy(address.bytes, item->ai_addr, item->ai_addrlen);
        out.push_back(address);
    }
    ::freeaddrinfo(list);
    return !out.empty();
}

Socket OpenStream(const Address& address) {
    if (!StartSockets()) return Socket();
    Socket socket(Wrap(::socket(address.family, SOCK_STREAM, IPPROTO_TCP)));
    if (!socket.Valid() || !SetBlocking(socket, false)) {
        socket.Close();
        return socket;
    }
    const BOOL one = TRUE;
    ::setsockopt(Raw(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
    return socket;
}

ConnectStart StartConnect(const Socket& socket, const Address& address) {
    const int rc = ::connect(Raw(socket), reinterpret_cast<const sockaddr*>(address.bytes),
                             static_cast<int>(address.length));
    if (rc == 0) return ConnectStart::Connected;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStart::InProgress : ConnectStart::Failed;
}

int ConnectResult(const Socket& socket) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
        0)
        return ::WSAGetLastError();
    return error;
}

Wait WaitReadable(const Socket& socket, int timeoutMs) {
    return SelectFor(socket, false, timeoutMs);
}
Wait WaitWritable(const Socket& socket, int timeoutMs) {
    return SelectFor(socket, true, timeoutMs);
}

long Send(const Socket& socket, const char* data, std::size_t size) {
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return ::send(Raw(socket), data, chunk, 0);
}

long Receive(const Socket& socket, char* data, std::size_t size) {
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return ::recv(Raw(socket), data, chunk, 0);
}

int LastError() { return ::WSAGetLastError(); }

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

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
    if (!StartSockets()) return Socket();
    Socket socket(Wrap(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (!socket.Valid()) return socket;
    if (!BindToLoopback(socket, port, ipv6) || ::listen(Raw(socket), backlog) != 0) socket.Close();
    return socket;
}

// SO_EXCLUSIVEADDRUSE: no other socket can bind the port, whatever its options.
Socket BindLoopbackExclusively() {
    if (!StartSockets()) return Socket();
    Socket socket(Wrap(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (!socket.Valid()) return socket;
    const BOOL on = TRUE;
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    if (!BindToLoopback(socket, 0, false)) socket.Close();
    return socket;
}

Socket Accept(const Socket& listener) {
    Socket socket(Wrap(::accept(Raw(listener), nullptr, nullptr)));
    if (socket.Valid() && !SetBlocking(socket, true)) socket.Close();
    return socket;
}

std::uint16_t LocalPort(const Socket& socket) {
    sockaddr_storage address{};
    int size = sizeof address;
    if (::getsockname(Raw(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool SetBlocking(const Socket& socket, bool blocking) {
    u_long mode = blocking ? 0 : 1;
    return ::ioctlsocket(Raw(socket), FIONBIO, &mode) == 0;
}

void AbortiveClose(Socket& socket) {
    if (!socket.Valid()) return;
    linger option{1, 0};
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
                 sizeof option);
    socket.Close();
}

}  // namespace quillmar::http::net
