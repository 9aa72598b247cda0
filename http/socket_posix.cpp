// POSIX half of the socket shim.
#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "http/socket_system.h"

namespace quillmar::http::net {
namespace {

// Implements the shim with poll, fcntl and the plain socket calls. A non-blocking connect runs
// through StartConnect, then WaitWritable, then ConnectResult, because readiness alone does not
// tell success from failure. Failed calls leave their reason in errno, so LastError has to be read
// before another system call can change it.
Wait PollFor(const Socket& socket, short events, int timeoutMs) {
    pollfd entry{Raw(socket), events, 0};
    int rc;
    do {
        // Every negative time-out becomes -1, which poll takes as waiting without limit.
        rc = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return Wait::Failed;
    // An error or hang-up counts as ready: the next recv or send reports it.
    return rc == 0 ? Wait::TimedOut : Wait::Ready;
}

}  // namespace

bool StartSockets() { return true; }

ConnectStart StartConnect(const Socket& socket, const Address& address) {
    const int rc =
        ::connect(Raw(socket), reinterpret_cast<const sockaddr*>(address.bytes), address.length);
    if (rc == 0) return ConnectStart::Connected;
    // An interrupted connect goes on in the background, so EINTR is waited for just like
    // EINPROGRESS.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::InProgress : ConnectStart::Failed;
}

int ConnectResult(const Socket& socket) {
    int error = 0;
    socklen_t size = sizeof error;
    // When the query itself fails, its errno is returned, so that 0 still means connected.
    if (::getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

Wait WaitReadable(const Socket& socket, int timeoutMs) {
    return PollFor(socket, POLLIN, timeoutMs);
}
Wait WaitWritable(const Socket& socket, int timeoutMs) {
    return PollFor(socket, POLLOUT, timeoutMs);
}

long Send(const Socket& socket, const char* data, std::size_t size) {
    // MSG_NOSIGNAL: a peer that has gone away gives EPIPE, not a signal that ends the process.
    return static_cast<long>(::send(Raw(socket), data, size, MSG_NOSIGNAL));
}

long Receive(const Socket& socket, char* data, std::size_t size) {
    return static_cast<long>(::recv(Raw(socket), data, size, 0));
}

int LastError() { return errno; }

// EINTR is included because an interrupted call moved no data and can simply be tried again.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool SetBlocking(const Socket& socket, bool blocking) {
    const int flags = ::fcntl(Raw(socket), F_GETFL, 0);
    if (flags < 0) return false;
    // Only O_NONBLOCK changes; the other status flags are written back as read.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || ::fcntl(Raw(socket), F_SETFL, wanted) == 0;
}

void AbortiveClose(Socket& socket) {
    if (!socket.Valid()) return;
    // Linger switched on with zero seconds makes close drop unsent data and send a reset.
    linger option{1, 0};
    ::setsockopt(Raw(socket), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    socket.Close();
}

}  // namespace quillmar::http::net
