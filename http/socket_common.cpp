// The socket shim's code that is the same on both systems.
#include <cstring>

#include "http/socket_system.h"

namespace quillmar::http::net {

// Carries the parts of the socket shim that need no system-specific branch: ownership of a handle,
// name lookup and opening a stream. Resolve turns a host into Address records, and OpenStream
// takes one of them to make the non-blocking socket that StartConnect then uses. A handle has one
// owning Socket at a time, with kInvalidSocket marking an object that owns nothing.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

// Clearing the handle makes a second call do nothing, so the destructor can follow an explicit
// Close.
void Socket::Close() {
    if (handle_ != kInvalidSocket) {
        CloseRaw(static_cast<RawSocket>(handle_));
        handle_ = kInvalidSocket;
    }
}

// The caller must close the returned handle from here on.
NativeSocket Socket::Release() {
    const NativeSocket handle = handle_;
    handle_ = kInvalidSocket;
    return handle;
}

bool Resolve(const std::string& host, std::uint16_t port, std::vector<Address>& out) {
    if (!StartSockets()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;  // the service is always a port number
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return false;
    for (addrinfo* item = list; item; item = item->ai_next) {
        // An address too long for the fixed buffer is skipped, which keeps the memcpy below within
        // bounds.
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
    Socket socket = NewStreamSocket(address.family);
    if (!socket.Valid() || !SetBlocking(socket, false)) {
        socket.Close();
        return socket;
    }
    const int one = 1;  // a BOOL on Windows
    ::setsockopt(Raw(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
    return socket;
}

}  // namespace quillmar::http::net
