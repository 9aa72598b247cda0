#include "http/socket.h"

namespace quillmar::http::net {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

NativeSocket Socket::Release() {
    const NativeSocket handle = handle_;
    handle_ = kInvalidSocket;
    return handle;
}

}  // namespace quillmar::http::net
