// The proxy Windows gives for each URL, set the way Internet Options sets it: the per-user
// connection settings in the registry. These tests change settings every program of the user
// reads, so CTest runs them alone; each puts the old settings back.
#include <gtest/gtest.h>

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EnvironmentGuard.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "LoopbackPort.h"
#include "LoopbackProxy.h"
#include "RawServer.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace tavrel::test;

namespace {

// What the settings say: flags of the DefaultConnectionSettings value.
enum ConnectionFlags : std::uint32_t {
    kDirect = 1,
    kFixedProxy = 2,
    kScript = 4,
    kDetect = 8,
};

// Replaces the user's connection settings for one test and puts back whatever was there (or
// nothing) when it ends.
class ConnectionSettingsGuard {
  public:
    ConnectionSettingsGuard() {
        DWORD size = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_BINARY, nullptr, nullptr,
                           &size) == ERROR_SUCCESS) {
            std::vector<BYTE> bytes(size);
            if (::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_BINARY, nullptr,
                               bytes.data(), &size) == ERROR_SUCCESS) {
                bytes.resize(size);
                saved_ = std::move(bytes);
            }
        }
    }
    ~ConnectionSettingsGuard() {
        if (saved_) {
            write(*saved_);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
    }
    ConnectionSettingsGuard(const ConnectionSettingsGuard&) = delete;
    ConnectionSettingsGuard& operator=(const ConnectionSettingsGuard&) = delete;

    // The binary layout: little-endian version 0x46, a change counter, the flags, then the
    // proxy list, the bypass list and the script URL, each after its length, then zeros.
    void set(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
             const std::string& scriptUrl) {
        std::vector<BYTE> blob;
        auto dword = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                blob.push_back(static_cast<BYTE>(v >> (8 * i)));
            }
        };
        auto text = [&](const std::string& s) {
            dword(static_cast<std::uint32_t>(s.size()));
            blob.insert(blob.end(), s.begin(), s.end());
        };
        dword(0x46);
        dword(++counter_);
        dword(flags);
        text(proxy);
        text(bypass);
        text(scriptUrl);
        blob.insert(blob.end(), 32, 0);
        write(blob);
    }

  private:
    static void write(const std::vector<BYTE>& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        const LONG rc = ::RegSetValueExW(key, kValue, 0, REG_BINARY, bytes.data(),
                                         static_cast<DWORD>(bytes.size()));
        ::RegCloseKey(key);
        ASSERT_EQ(rc, ERROR_SUCCESS);
    }

    static constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    std::optional<std::vector<BYTE>> saved_;
    std::uint32_t counter_ = 100;
};

// No proxy variable may steer these requests: the system's settings are under test.
class NoProxyVariables : public EnvironmentGuard {
  public:
    NoProxyVariables() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unset(name);
        }
    }
};

std::string okReply(const std::string& body) {
    return RawServer::reply("HTTP/1.1 200 OK", body);
}

// A configuration script served on loopback, sending requests for one port through the proxy
// and everything else directly.
std::string scriptFor(int proxiedPort, int proxyPort) {
    return "function FindProxyForURL(url, host) {\n"
           "  if (url.indexOf(':" +
           std::to_string(proxiedPort) +
           "/') >= 0) return 'PROXY 127.0.0.1:" + std::to_string(proxyPort) +
           "';\n"
           "  return 'DIRECT';\n"
           "}\n";
}

TEST(SystemProxy, ScriptChoosesTheProxyPerUrlAndEveryHopAsksAgain) {
    LoopbackProxy proxy;
    RawServer proxied(okReply("through the proxy"));
    RawServer direct;
    direct.setReply(
        RawServer::reply("HTTP/1.1 302 Found", "", {"Location: " + proxied.url("/end")}));
    RawServer script(RawServer::reply("HTTP/1.1 200 OK", scriptFor(proxied.port(), proxy.port()),
                                      {"Content-Type: application/x-ns-proxy-autoconfig"}));
    NoProxyVariables env;
    ConnectionSettingsGuard settings;
    settings.set(kDirect | kScript, "", "", script.url("/proxy.pac"));

    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.get(direct.url("/start")), "through the proxy");
    // The first hop went directly, the redirect target through the proxy.
    EXPECT_EQ(direct.requestCount(), 1u);
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, proxied.url("/end"));
    ASSERT_EQ(proxied.requestCount(), 1u);
    EXPECT_EQ(proxied.requests()[0].rfind("GET /end HTTP/1.1\r\n", 0), 0u);
    EXPECT_GE(script.requestCount(), 1u);
}

TEST(SystemProxy, ScriptThatCannotBeFetchedMeansDirectAndSaysWhy) {
    const ClosedLoopbackPort noScript;
    const ClosedLoopbackPort noServer;
    RawServer origin(okReply("direct"));
    NoProxyVariables env;
    ConnectionSettingsGuard settings;
    // A token in the script's URL is a secret of the settings like any other: it never shows.
    const std::string scriptUrl =
        "http://127.0.0.1:" + std::to_string(noScript.port()) + "/proxy.pac";
    settings.set(kDirect | kScript, "", "", scriptUrl + "?token=S3cret#S3cret");

    HttpClient client;
    EXPECT_EQ(client.get(origin.url("/")), "direct");

    HttpClient failing;
    const std::string message =
        errorOf([&] { failing.get("http://127.0.0.1:" + std::to_string(noServer.port()) + "/"); });
    EXPECT_NE(message.find("(connected directly: the proxy configuration script " + scriptUrl +
                           " could not be used: "),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("S3cret"), std::string::npos) << message;
}

TEST(SystemProxy, FixedProxiesAreTriedInOrderAndTheBypassListHolds) {
    const ClosedLoopbackPort deadProxy;
    LoopbackProxy proxy;
    RawServer origin(okReply("hello"));
    NoProxyVariables env;
    ConnectionSettingsGuard settings;
    settings.set(kDirect | kFixedProxy,
                 "127.0.0.1:" + std::to_string(deadProxy.port()) +
                     ";127.0.0.1:" + std::to_string(proxy.port()),
                 "*.corp.test;<local>", "");

    HttpClient viaProxy;
    EXPECT_EQ(viaProxy.get(origin.url("/a")), "hello");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, origin.url("/a"));

    // "localhost" has no dot: <local> sends it directly.
    HttpClient bypassed;
    EXPECT_EQ(bypassed.get(origin.url("/b", "localhost")), "hello");
    EXPECT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(origin.requestCount(), 2u);
}

// The proxy is named by scheme, host and port, also when the settings give it credentials.
TEST(SystemProxy, FailureThroughTheSystemProxyNamesIt) {
    const ClosedLoopbackPort deadProxy;
    RawServer origin;
    NoProxyVariables env;
    for (const std::string credentials : {"", "proxy-user:S3cret@"}) {
        ConnectionSettingsGuard settings;
        settings.set(kDirect | kFixedProxy,
                     credentials + "127.0.0.1:" + std::to_string(deadProxy.port()), "", "");

        HttpClient client;
        const std::string message = errorOf([&] { client.get(origin.url("/")); });
        EXPECT_NE(
            message.find("(through the proxy http://127.0.0.1:" + std::to_string(deadProxy.port()) +
                         ", set by the system's proxy settings)"),
            std::string::npos)
            << message;
        EXPECT_EQ(message.find("S3cret"), std::string::npos) << message;
        EXPECT_EQ(message.find("proxy-user"), std::string::npos) << message;
    }
    EXPECT_EQ(origin.requestCount(), 0u);
}

TEST(SystemProxy, TheVariablesWinOverTheSystem) {
    const ClosedLoopbackPort deadProxy;
    LoopbackProxy proxy;
    RawServer origin(okReply("hello"));
    NoProxyVariables env;
    env.set("http_proxy", proxy.url());
    ConnectionSettingsGuard settings;
    settings.set(kDirect | kFixedProxy, "127.0.0.1:" + std::to_string(deadProxy.port()), "", "");

    HttpClient client;
    EXPECT_EQ(client.get(origin.url("/")), "hello");
    EXPECT_EQ(proxy.requestCount(), 1u);

    // no_proxy alone exempts a host from the system's proxy too.
    env.unset("http_proxy");
    env.set("no_proxy", "127.0.0.1");
    HttpClient exempt;
    EXPECT_EQ(exempt.get(origin.url("/")), "hello");
    EXPECT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(origin.requestCount(), 2u);
}

// Sets the machine's WinHTTP proxy for one test and puts the old one back.
class MachineProxyGuard {
  public:
    MachineProxyGuard() { saved_ = ::WinHttpGetDefaultProxyConfiguration(&before_) != FALSE; }
    ~MachineProxyGuard() {
        if (changed_) {
            ::WinHttpSetDefaultProxyConfiguration(&before_);
        }
        ::GlobalFree(before_.lpszProxy);
        ::GlobalFree(before_.lpszProxyBypass);
    }
    MachineProxyGuard(const MachineProxyGuard&) = delete;
    MachineProxyGuard& operator=(const MachineProxyGuard&) = delete;

    // False when the setting cannot be changed (it needs an administrator on Windows).
    bool set(std::wstring list, std::wstring bypass) {
        if (!saved_) {
            return false;
        }
        WINHTTP_PROXY_INFO machine{WINHTTP_ACCESS_TYPE_NAMED_PROXY, list.data(), bypass.data()};
        changed_ = ::WinHttpSetDefaultProxyConfiguration(&machine) != FALSE;
        return changed_;
    }

  private:
    WINHTTP_PROXY_INFO before_{};
    bool saved_ = false;
    bool changed_ = false;
};

// A service account has no settings of its own: the machine's WinHTTP proxy serves it.
TEST(SystemProxy, WithoutUserSettingsTheMachineSettingServes) {
    LoopbackProxy proxy;
    RawServer origin(okReply("hello"));
    NoProxyVariables env;
    ConnectionSettingsGuard settings;
    settings.set(kDirect, "", "", "");
    MachineProxyGuard machine;
    if (!machine.set(L"127.0.0.1:" + std::to_wstring(proxy.port()), L"<local>")) {
        GTEST_SKIP() << "changing the machine's WinHTTP proxy needs an administrator";
    }

    HttpClient viaProxy;
    EXPECT_EQ(viaProxy.get(origin.url("/a")), "hello");
    HttpClient bypassed;
    EXPECT_EQ(bypassed.get(origin.url("/b", "localhost")), "hello");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, origin.url("/a"));
}

}  // namespace
