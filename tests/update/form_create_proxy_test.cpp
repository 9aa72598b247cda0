// The last step of the download window's creation: the system proxy becomes
// the HTTP client's proxy, with a WinINet of the test's own.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <string>
#include <vector>

#include "proxy/system_proxy_internal_win.h"
#include "update/update_dialog_win.h"
#include "window_controls/application.h"

namespace quillmar {
namespace {

const char* g_proxyText = nullptr;  // null: direct access
std::vector<std::string> g_boxes;   // caption, then text, of each error box

BOOL WINAPI FakeQuery(HINTERNET, DWORD, LPVOID buffer, LPDWORD) {
    auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
    info->dwAccessType = g_proxyText ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT;
    info->lpszProxy = g_proxyText;
    info->lpszProxyBypass = nullptr;
    return TRUE;
}
HMODULE WINAPI FakeLoad(LPCSTR) {
    return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5150000));
}
FARPROC WINAPI FakeFind(HMODULE, LPCSTR) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeQuery));
}
BOOL WINAPI FakeFree(HMODULE) { return TRUE; }

int WINAPI RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    EXPECT_EQ(type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    g_boxes.push_back(caption);
    g_boxes.push_back(text);
    return IDOK;
}

class FormCreateProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedLoader_ = system_proxy::Loader;
        savedBox_ = ShowMessageBox;
        system_proxy::Loader = {FakeLoad, FakeFind, FakeFree};
        ShowMessageBox = RecordBox;
        system_proxy::ForgetCached();
        g_boxes.clear();
    }
    void TearDown() override {
        system_proxy::Loader = savedLoader_;
        ShowMessageBox = savedBox_;
        system_proxy::ForgetCached();
    }

  private:
    system_proxy::LibraryLoader savedLoader_{};
    MessageBoxFunction savedBox_ = nullptr;
};

TEST_F(FormCreateProxyTest, TheSystemProxyBecomesTheClientsProxy) {
    struct Case {
        const char* proxyText;
        std::string server;
        std::int32_t port;
    };
    const Case cases[] = {
        {nullptr, "", 0},
        {"proxy:8080", "proxy", 8080},
        {"https=s:443 http=h:3128", "h", 3128},
        {":8080", "", 8080},  // an empty server: the downloads still go directly
        {"proxy:0", "proxy", 0},
        {"proxy:70000", "proxy", 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxyText ? c.proxyText : "direct");
        system_proxy::ForgetCached();
        g_proxyText = c.proxyText;
        TUpdateDialog dialog;
        EXPECT_EQ(dialog.idhtp.ProxyParams.ProxyServer, c.server);
        EXPECT_EQ(dialog.idhtp.ProxyParams.ProxyPort, c.port);
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(FormCreateProxyTest, APortThatIsNoNumberIsShownAndTheWindowIsStillMade) {
    g_proxyText = "proxy";
    TUpdateDialog dialog;
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"update_dialog_test",
                                                 "'proxy' is not a valid integer value."}));
    // Construction completed with every other step of the creation handler.
    ASSERT_TRUE(IsWindow(dialog.Handle()));
    EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
    EXPECT_EQ(dialog.idhtp.ReadTimeout, 3000);
    EXPECT_EQ(dialog.idhtp.ConnectTimeout, 3000);
    EXPECT_NE(dialog.Left(), 0);
    // No proxy: the downloads go directly.
    EXPECT_EQ(dialog.idhtp.ProxyParams.ProxyServer, "");
    EXPECT_EQ(dialog.idhtp.ProxyParams.ProxyPort, 0);
}

}  // namespace
}  // namespace quillmar
