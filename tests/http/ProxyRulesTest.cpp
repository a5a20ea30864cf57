#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProxyAddress.h"
#include "ProxyRules.h"

using tavrel::NoProxyMatches;
using tavrel::ProxiesFromWindowsList;
using tavrel::WindowsBypassMatches;

namespace {

TEST(NoProxy, MatchesAsCurlDocumentsIt) {
    const struct {
        const char* host;
        const char* noProxy;
        bool exempt;
    } cases[] = {
        {"example.com", "example.com", true},
        {"WWW.Example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"example.com", ".example.com", true},
        {"example.com.", "example.com", true},
        {"example.com", "example.com.", true},
        {"myexample.com", "example.com", false},
        {"example.com.org", "example.com", false},
        {"example.com", "www.example.com", false},
        {"intranet", "a.test, intranet ,b.test", true},
        {"intranet", "a.test,,\tintranet", true},
        {"anything", "*", true},
        // "*" only counts alone; inside a list it is a name like any other.
        {"anything", "*,a.test", false},
        {"anything", "", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"10.1.2.3", "10.1.0.0/16", true},
        {"10.1.2.3", "10.2.0.0/16", false},
        {"10.1.2.3", "10.1.2.4", false},
        // No bits, or "/0", compare the whole address, as curl does.
        {"10.1.2.3", "0.0.0.0/0", false},
        {"10.1.2.3", "10.0.0.0/33", false},
        // An address is never a name: no suffix match on its digits.
        {"10.1.2.3", ".2.3", false},
        {"[::1]", "::1", true},
        {"[::1]", "0:0:0:0:0:0:0:1", true},
        {"[fd00::5]", "fd00::/8", true},
        {"[fe80::5]", "fd00::/8", false},
        {"[::1]", "127.0.0.1", false},
        {"127.0.0.1", "::1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoProxyMatches(c.host, c.noProxy), c.exempt)
            << "host " << c.host << ", no_proxy \"" << c.noProxy << "\"";
    }
}

// Every form of a proxy setting the variables and the system's settings accept shows as its
// scheme, host and port alone: the port curl uses when none is given, and nothing of a user
// name, password, path, query or fragment, with or without a scheme.
TEST(ShownProxy, IsTheSchemeHostAndPortCurlConnectsTo) {
    const struct {
        const char* setting;
        const char* shown;
    } cases[] = {
        {"http://user:S3cret@proxy.corp:3128", "http://proxy.corp:3128"},
        {"user:S3cret@proxy.corp:3128", "http://proxy.corp:3128"},
        {"TOKEN-S3cret@proxy.corp:3128", "http://proxy.corp:3128"},
        {":S3cret@proxy.corp:3128", "http://proxy.corp:3128"},
        {"http://us%40er:p%3AS3cret@proxy.corp:3128/", "http://proxy.corp:3128"},
        {"http://proxy.corp:3128/?token=S3cret", "http://proxy.corp:3128"},
        {"http://proxy.corp:3128/#S3cret", "http://proxy.corp:3128"},
        {"http://proxy.corp:3128/S3cret/", "http://proxy.corp:3128"},
        {"proxy.corp:3128/?token=S3cret", "http://proxy.corp:3128"},
        {"HTTP://Proxy.Corp:8080", "http://Proxy.Corp:8080"},
        {"proxy.corp", "http://proxy.corp:1080"},
        {"https://user:S3cret@proxy.corp", "https://proxy.corp:443"},
        {"socks5h://user:S3cret@[::1]:1080", "socks5h://[::1]:1080"},
        {"socks4://10.0.0.1", "socks4://10.0.0.1:1080"},
        // curl cannot read these, so where their secrets end is unknown: nothing of them shows.
        {"http://user:S3 cret@proxy.corp:3128", "****"},
        {"user:S3c@ret@proxy.corp:3128", "****"},
        {" ", "****"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::ShownProxy(c.setting), c.shown) << c.setting;
    }
    EXPECT_TRUE(tavrel::IsBlankSetting(" \t"));
    EXPECT_FALSE(tavrel::IsBlankSetting(" x"));
    EXPECT_EQ(tavrel::ShownSettingUrl("http://user:S3cret@wpad.corp:8080/proxy.pac?k=S3cret#f"),
              "http://wpad.corp:8080/proxy.pac");
}

TEST(WindowsProxyList, GivesTheProxiesForTheScheme) {
    using List = std::vector<std::string>;
    const struct {
        const char* list;
        const char* scheme;
        List proxies;
    } cases[] = {
        {"proxy:8080", "https", {"http://proxy:8080"}},
        {"a:1;b:2 c:3", "http", {"http://a:1", "http://b:2", "http://c:3"}},
        {"http=web:80;https=secure:443", "https", {"http://secure:443"}},
        {"http=web:80;https=secure:443", "http", {"http://web:80"}},
        {"HTTPS=secure:443", "https", {"http://secure:443"}},
        {"ftp=files:21", "http", {}},
        {"socks=sock:1080", "https", {"socks4://sock:1080"}},
        {"socks=sock:1080;https=secure:443", "https", {"http://secure:443"}},
        {"https://tls-proxy:443", "https", {"https://tls-proxy:443"}},
        {"", "http", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProxiesFromWindowsList(c.list, c.scheme), c.proxies)
            << "list \"" << c.list << "\" for " << c.scheme;
    }
}

TEST(WindowsBypass, MatchesHostsPortsAndLocalNames) {
    const struct {
        const char* bypass;
        const char* scheme;
        const char* host;
        const char* port;
        bool exempt;
    } cases[] = {
        {"<local>", "http", "intranet", "80", true},
        {"<local>", "http", "intranet.corp.test", "80", false},
        {"<local>", "http", "127.0.0.1", "80", false},
        {"*.corp.test", "https", "www.corp.test", "443", true},
        {"*.corp.test", "https", "corp.test", "443", false},
        {"10.*", "http", "10.1.2.3", "80", true},
        {"10.*", "http", "110.1.2.3", "80", false},
        {"a.test;b.test", "http", "B.TEST", "80", true},
        {"a.test, b.test", "http", "b.test", "80", true},
        {"host.test:8080", "http", "host.test", "8080", true},
        {"host.test:8080", "http", "host.test", "80", false},
        {"https://host.test", "https", "host.test", "443", true},
        {"https://host.test", "http", "host.test", "80", false},
        {"[::1]", "http", "[::1]", "80", true},
        {"[::1]:8080", "http", "[::1]", "80", false},
        {"", "http", "anything", "80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsBypassMatches(c.bypass, c.scheme, c.host, c.port), c.exempt)
            << "bypass \"" << c.bypass << "\" for " << c.scheme << "://" << c.host << ":" << c.port;
    }
}

}  // namespace
