#ifndef QUILLMAR_UPDATE_DOWNLOAD_FILE_H
#define QUILLMAR_UPDATE_DOWNLOAD_FILE_H

#include <cstdint>
#include <string>

#include "http/http_client.h"

namespace quillmar {

// The redirect destination last reported by the HTTP client; empty whenever an attempt starts.
extern std::string RedirectUrl;
// The low 32 bits of the last accepted HEAD Content-Length: the divisor of the per-file progress.
extern std::int32_t DownloadTotalSize;

// The read and connect time-outs of every request, in milliseconds.
constexpr std::int32_t kTimeoutMs = 3000;

// Redirect restarts followed for one file, over all of its attempts; one more fails the file.
constexpr int kMaxRedirects = 5;

// Downloads Url into FileName + ".tmp" with idhtp; true when the side file then
// holds exactly the GET reply's Content-Length. A reported redirect starts over
// at its destination as a new first attempt (at most kMaxRedirects times); any
// other failure of a first attempt tries Url2 once. So Url2 may be tried again
// after each redirect, not only once per file.
bool DownloadFile(http::HttpClient& idhtp, const std::string& Url, const std::string& Url2,
                  const std::string& FileName, std::int32_t RetryCount);

// Bound to the client for each GET: a reply without a positive Content-Length
// can never pass the size check, so its body is left unread.
void idhtpHeadersAvailable(http::HttpClient& Sender, bool& VContinue);

// The body of the window's OnRedirect handler: stores dest in RedirectUrl, changes nothing else.
void idhtpRedirect(http::HttpClient& Sender, std::string& dest, std::int32_t& NumRedirect,
                   bool& Handled, std::string& VMethod);

}  // namespace quillmar

#endif
