// The download of one file: HEAD for its length, GET into the side file, a
// restart at a reported redirect, one fallback to the second URL, and the size check.
#include "update/download_file.h"

#include <exception>

#include "http/url.h"
#include "update/side_file.h"
#include "update/write_log.h"

namespace quillmar {

std::string RedirectUrl;
std::int32_t DownloadTotalSize = 0;

namespace {

void Log(const std::string& text) { WriteLog("[DownloadFile] " + text); }

// A relative destination is made absolute against the attempt's own URL: left
// relative, the restart's GET would resolve it a second time, against its HEAD
// ("a/f" after "a/f" is "a/a/f"). What cannot be resolved is passed on as it is,
// and the restart's HEAD then fails like any bad URL.
std::string AbsoluteDestination(const std::string& url, const std::string& destination) {
    try {
        return http::AbsoluteUrl(http::ResolveUrl(http::ParseUrl(url), destination));
    } catch (const http::HttpError&) {
        return destination;
    }
}

// One attempt; redirects counts the redirect restarts made for this file so far.
bool Attempt(http::HttpClient& idhtp, const std::string& Url, const std::string& Url2,
             const std::string& FileName, std::int32_t RetryCount, int& redirects) {
    const std::string TmpFileName = FileName + ".tmp";
    Log("Start : fName = " + TmpFileName);
    std::unique_ptr<SideFile> file = SideFile::Create(TmpFileName);
    if (!file) {
        Log("TFileStream.Create Fail");
        return false;
    }
    // Both restarts below create the side file again without sharing: it is closed first.
    auto restart = [&](const std::string& url, std::int32_t retryCount) {
        file->Close();
        return Attempt(idhtp, url, Url2, FileName, retryCount, redirects);
    };
    try {
        idhtp.ReadTimeout = kTimeoutMs;
        idhtp.ConnectTimeout = kTimeoutMs;
        idhtp.Head(Url);
        if (idhtp.Response.ContentLength <= 0) {
            Log("idhtp.Response.ContentLength <= 0 Fail");
            file->Close();
            return false;
        }
        DownloadTotalSize = static_cast<std::int32_t>(idhtp.Response.ContentLength);  // its low 32 bits
        idhtp.OnHeadersAvailable = idhtpHeadersAvailable;
        idhtp.Get(Url, *file);
    } catch (const http::HttpProtocolError&) {
        if (!RedirectUrl.empty()) {
            const std::string destination = AbsoluteDestination(Url, RedirectUrl);
            RedirectUrl.clear();
            if (++redirects > kMaxRedirects) {
                file->Close();
                return false;
            }
            return restart(destination, 0);
        }
        if (RetryCount > 0) {
            file->Close();
            return false;
        }
        RedirectUrl.clear();
        return restart(Url2, RetryCount + 1);
    } catch (const std::exception&) {
        if (RetryCount > 0) {
            file->Close();
            return false;
        }
        RedirectUrl.clear();
        return restart(Url2, RetryCount + 1);
    } catch (...) {
        file->Close();
        throw;
    }
    file->Close();
    // A GET reply without a positive length can never vouch for the file, even an empty one.
    const std::int64_t expected = idhtp.Response.ContentLength;
    if (expected <= 0 || FullFileSizeOf(TmpFileName) != expected) {
        Log("FileSize Fail");
        return false;
    }
    return true;
}

}  // namespace

bool DownloadFile(http::HttpClient& idhtp, const std::string& Url, const std::string& Url2,
                  const std::string& FileName, std::int32_t RetryCount) {
    int redirects = 0;
    return Attempt(idhtp, Url, Url2, FileName, RetryCount, redirects);
}

void idhtpHeadersAvailable(http::HttpClient& Sender, bool& VContinue) {
    VContinue = Sender.Response.ContentLength > 0;
}

void idhtpRedirect(http::HttpClient&, std::string& dest, std::int32_t&, bool&, std::string&) {
    RedirectUrl = dest;
}

}  // namespace quillmar
