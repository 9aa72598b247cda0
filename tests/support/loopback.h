#ifndef QUILLMAR_TESTS_SUPPORT_LOOPBACK_H
#define QUILLMAR_TESTS_SUPPORT_LOOPBACK_H

// The server side of the tests' connections, over the client's own socket shim.
#include <cstdint>

#include "http/socket.h"

namespace quillmar::testing {

// A listening socket on 127.0.0.1 (or ::1); port 0 picks one.
http::net::Socket ListenLoopback(std::uint16_t port, int backlog, bool ipv6 = false);
// A socket bound to a free port of 127.0.0.1 and kept from listening. While it
// is open, a connect there is refused and no other socket can bind the port.
http::net::Socket BindLoopbackExclusively();
// Accepts one connection (blocking) and makes it blocking too; invalid on failure.
http::net::Socket Accept(const http::net::Socket& listener);
// The port a socket is bound to; 0 when the system does not say.
std::uint16_t LocalPort(const http::net::Socket& socket);

}  // namespace quillmar::testing

#endif
