#ifndef QUILLMAR_PROXY_SYSTEM_PROXY_H
#define QUILLMAR_PROXY_SYSTEM_PROXY_H

#include <string>

#include "proxy/proxy_setting.h"

namespace quillmar {

// The HTTP proxy that the system's Internet settings name for Protocol (""
// stands for "http"). The first query's answer serves the whole process,
// whatever protocol later calls name. Raises EConvertError, after the answer
// has been kept, when the chosen entry's port part is no whole number;
// Setting then holds Enabled true, the server and Port 0.
void GetSystemProxy(std::string Protocol, TProxySetting& Setting);

}  // namespace quillmar

#endif
