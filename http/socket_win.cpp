// Winsock half of the socket shim.
#include "http/socket_system.h"

namespace quillmar::http::net {
namespace {

// select() instead of WSAPoll: WSAPoll misses refused connects on some Windows versions.
Wait SelectFor(const Socket& socket, bool write, int timeoutMs) {
    // The wanted set serves as either the read or the write set, while the failed set is watched
    // in both cases because Winsock reports a refused connect there and not as writable.
    fd_set wanted, failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(Raw(socket), &wanted);
    FD_SET(Raw(socket), &failed);
    // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000. A negative
    // time-out does not use this value, since select then gets a null pointer and waits without
    // limit.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int rc = ::select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &failed,
                            timeoutMs < 0 ? nullptr : &limit);
    if (rc == SOCKET_ERROR) return Wait::Failed;
    // A socket in the except set (a refused connect) counts as ready: the next call reports it.
    return rc == 0 ? Wait::TimedOut : Wait::Ready;
}

}  // namespace

bool StartSockets() {
    // The static initializer runs once even when several threads arrive together, and its result,
    // failure included, is kept for later calls.
    static const bool started = [] {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
        // WSAStartup can succeed with a lower version than requested, so the version it settled on
        // is compared too.
        if (data.wVersion == MAKEWORD(2, 2)) return true;
        ::WSACleanup();  // started, but not with the version asked for
        return false;
    }();
    return started;
}

ConnectStart StartConnect(const Socket& socket, const Address& address) {
    const int rc = ::connect(Raw(socket), reinterpret_cast<const sockaddr*>(address.bytes),
                             static_cast<int>(address.length));
    if (rc == 0) return ConnectStart::Connected;
    // Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX has EINPROGRESS.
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
    // Winsock takes the length as an int, so a larger size is cut to 0x40000000 before the cast
    // could overflow. The caller must go by the returned count and send the rest itself.
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return ::send(Raw(socket), data, chunk, 0);
}

long Receive(const Socket& socket, char* data, std::size_t size) {
    // The same cap as in Send; a shorter read is normal for a stream.
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return ::recv(Raw(socket), data, chunk, 0);
}

int LastError() { return ::WSAGetLastError(); }

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }

bool SetBlocking(const Socket& socket, bool blocking) {
    // FIONBIO takes 1 for non-blocking, the reverse of the parameter.
    u_long mode = blocking ? 0 : 1;
    return ::ioctlsocket(Raw(socket), FIONBIO, &mode) == 0;
}

void AbortiveClose(Socket& socket) {
    if (!socket.Valid()) return;
    // On with zero seconds: closesocket discards unsent data and resets the connection.
    linger option{1, 0};
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
                 sizeof option);
    socket.Close();
}

}  // namespace quillmar::http::net
