#ifndef QUILLMAR_PROXY_PROXY_CHOICE_H
#define QUILLMAR_PROXY_PROXY_CHOICE_H

#include <string>

#include "proxy/proxy_setting.h"

namespace quillmar {

// Picks the entry of a system proxy list (entries split at blanks and commas,
// each "host:port" or "protocol=host:port") that serves Protocol: the first
// entry for it, else the last entry without "=", and splits it at its first
// ":" into Setting. Setting is emptied first. When the chosen port part is no
// whole number, EConvertError is raised with Enabled true, the Server set and Port 0.
void ChooseProxy(const std::string& Protocol, const std::string& ProxyText, TProxySetting& Setting);

}  // namespace quillmar

#endif
