#include "proxy/system_proxy.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <cstring>
#include <string>
#include <vector>

#include "proxy/integer_text.h"
#include "proxy/system_proxy_internal_win.h"

namespace quillmar {
namespace {

// A WinINet of the test's own: what the query reports and what was asked of it.
struct FakeWinInet {
    bool libraryPresent = true;
    bool functionPresent = true;
    BOOL queryResult = TRUE;
    DWORD accessType = INTERNET_OPEN_TYPE_PROXY;
    const char* proxyText = "";

    int loads = 0, finds = 0, frees = 0, queries = 0;
    std::vector<std::string> names;  // library and function names asked for
    bool cachedAtFree = false;       // the answer was kept before the library went
};

FakeWinInet g_fake;
const auto kLibrary = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5150000));

BOOL WINAPI FakeQuery(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD length) {
    ++g_fake.queries;
    EXPECT_EQ(internet, nullptr);
    EXPECT_EQ(option, 38u);
    EXPECT_EQ(*length, 4096u);
    std::memset(buffer, 0xCD, *length);  // the whole buffer is ours to write
    if (!g_fake.queryResult) return FALSE;
    auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
    info->dwAccessType = g_fake.accessType;
    info->lpszProxy = g_fake.proxyText;
    info->lpszProxyBypass = nullptr;
    return TRUE;
}

HMODULE WINAPI FakeLoad(LPCSTR name) {
    ++g_fake.loads;
    g_fake.names.push_back(name);
    return g_fake.libraryPresent ? kLibrary : nullptr;
}

FARPROC WINAPI FakeFind(HMODULE library, LPCSTR name) {
    ++g_fake.finds;
    EXPECT_EQ(library, kLibrary);
    g_fake.names.push_back(name);
    return g_fake.functionPresent ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeQuery))
                                  : nullptr;
}

BOOL WINAPI FakeFree(HMODULE library) {
    ++g_fake.frees;
    EXPECT_EQ(library, kLibrary);
    g_fake.cachedAtFree = system_proxy::IsCached();
    return TRUE;
}

class SystemProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = system_proxy::Loader;
        system_proxy::Loader = {FakeLoad, FakeFind, FakeFree};
        system_proxy::ForgetCached();
        g_fake = FakeWinInet();
    }
    void TearDown() override {
        system_proxy::Loader = saved_;
        system_proxy::ForgetCached();
    }

    // A result that every call must overwrite.
    static TProxySetting Stale() { return {true, "stale", 1}; }

    static TProxySetting Get(const std::string& protocol) {
        TProxySetting setting = Stale();
        GetSystemProxy(protocol, setting);
        return setting;
    }

  private:
    system_proxy::LibraryLoader saved_{};
};

const TProxySetting kNone{};

TEST_F(SystemProxyTest, AsksWinInetOnceAndReleasesItLast) {
    g_fake.proxyText = "proxy:8080";
    EXPECT_EQ(Get("http"), (TProxySetting{true, "proxy", 8080}));
    EXPECT_EQ(g_fake.names, (std::vector<std::string>{"WININET.DLL", "InternetQueryOptionA"}));
    EXPECT_EQ(g_fake.queries, 1);
    EXPECT_EQ(g_fake.frees, 1);
    EXPECT_TRUE(g_fake.cachedAtFree);
}

TEST_F(SystemProxyTest, TheFirstAnswerServesEveryLaterProtocol) {
    g_fake.proxyText = "http=h1:81 https=h2:82";
    EXPECT_EQ(Get("https"), (TProxySetting{true, "h2", 82}));
    g_fake.proxyText = "other:1";  // changed settings are no longer read
    EXPECT_EQ(Get("http"), (TProxySetting{true, "h2", 82}));
    EXPECT_EQ(Get(""), (TProxySetting{true, "h2", 82}));
    EXPECT_EQ(g_fake.loads, 1);
    EXPECT_EQ(g_fake.queries, 1);
}

TEST_F(SystemProxyTest, AnEmptyProtocolStandsForHttp) {
    g_fake.proxyText = "https=h2:82 http=h1:81";
    EXPECT_EQ(Get(""), (TProxySetting{true, "h1", 81}));
}

TEST_F(SystemProxyTest, NothingIsKeptWithoutTheLibraryOrItsFunction) {
    g_fake.proxyText = "proxy:8080";
    g_fake.libraryPresent = false;
    EXPECT_EQ(Get("http"), kNone);
    EXPECT_FALSE(system_proxy::IsCached());
    EXPECT_EQ(g_fake.frees, 0);  // nothing was loaded

    g_fake.libraryPresent = true;
    g_fake.functionPresent = false;
    EXPECT_EQ(Get("http"), kNone);
    EXPECT_FALSE(system_proxy::IsCached());
    EXPECT_EQ(g_fake.frees, 1);
    EXPECT_EQ(g_fake.queries, 0);

    // Each call tried again; the first that finds the function asks.
    g_fake.functionPresent = true;
    EXPECT_EQ(Get("http"), (TProxySetting{true, "proxy", 8080}));
    EXPECT_EQ(g_fake.loads, 3);
    EXPECT_EQ(g_fake.frees, 2);
}

TEST_F(SystemProxyTest, AFailedQueryOrAnotherAccessTypeKeepsTheEmptyAnswer) {
    struct Case {
        const char* name;
        BOOL queryResult;
        DWORD accessType;
        const char* proxyText;
    };
    const Case cases[] = {
        {"the query fails", FALSE, INTERNET_OPEN_TYPE_PROXY, "proxy:8080"},
        {"direct access", TRUE, INTERNET_OPEN_TYPE_DIRECT, "proxy:8080"},
        {"preconfigured access", TRUE, INTERNET_OPEN_TYPE_PRECONFIG, "proxy:8080"},
        {"no proxy text", TRUE, INTERNET_OPEN_TYPE_PROXY, nullptr},
        {"no entry applies", TRUE, INTERNET_OPEN_TYPE_PROXY, "ftp=f:21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system_proxy::ForgetCached();
        g_fake = FakeWinInet();
        g_fake.queryResult = c.queryResult;
        g_fake.accessType = c.accessType;
        g_fake.proxyText = c.proxyText;
        EXPECT_EQ(Get("http"), kNone);
        EXPECT_TRUE(g_fake.cachedAtFree);
        // A later call, even with a proxy now on offer, gets the kept empty answer.
        g_fake.queryResult = TRUE;
        g_fake.accessType = INTERNET_OPEN_TYPE_PROXY;
        g_fake.proxyText = "proxy:8080";
        EXPECT_EQ(Get("http"), kNone);
        EXPECT_EQ(g_fake.queries, 1);
        EXPECT_EQ(g_fake.frees, 1);
    }
}

TEST_F(SystemProxyTest, APortThatIsNoNumberRaisesAfterTheAnswerIsKept) {
    g_fake.proxyText = "proxy";
    TProxySetting setting = Stale();
    try {
        GetSystemProxy("http", setting);
        ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'proxy' is not a valid integer value");
    }
    EXPECT_EQ(setting, (TProxySetting{true, "proxy", 0}));
    EXPECT_EQ(g_fake.frees, 1);
    EXPECT_TRUE(g_fake.cachedAtFree);
    // Later calls get the kept record, without an error.
    EXPECT_EQ(Get("http"), (TProxySetting{true, "proxy", 0}));
    EXPECT_EQ(g_fake.queries, 1);
}

// The real WinINet of this system answers: whatever it says, the call returns
// and keeps its answer. What the Wine prefix's settings give is the
// end-to-end tests' part.
TEST(SystemProxyWinInet, TheSystemsOwnQueryAnswers) {
    system_proxy::ForgetCached();
    TProxySetting setting{true, "stale", 1};
    try {
        GetSystemProxy("http", setting);
    } catch (const EConvertError&) {
    }
    EXPECT_TRUE(system_proxy::IsCached());
    system_proxy::ForgetCached();
}

}  // namespace
}  // namespace quillmar
