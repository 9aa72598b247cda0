#ifndef QUILLMAR_PROXY_PROXY_SETTING_H
#define QUILLMAR_PROXY_PROXY_SETTING_H

#include <cstdint>
#include <string>

namespace quillmar {

// The HTTP proxy that the system's Internet settings name. The empty record
// (no proxy) is the default.
struct TProxySetting {
    bool Enabled = false;   // an entry of the system's proxy list was chosen
    std::string Server;     // its host part, trimmed; may be empty
    std::int32_t Port = 0;  // its port part; 0 when none was converted

    bool operator==(const TProxySetting&) const = default;
};

}  // namespace quillmar

#endif
