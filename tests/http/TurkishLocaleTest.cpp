// Under a Turkish locale the C library's letter case is not ASCII's: tolower('I') stays 'I' (its
// small letter is the dotless one) and toupper('i') is no 'I'. Every comparison the protocols
// call case-blind (no_proxy entries, bypass lists, header names) must match all the same.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "HttpClient.h"
#include "ProxyRules.h"
#include "RawServer.h"

namespace {

using tavrel::test::RawServer;

constexpr const char* kTurkish = "tr_TR.UTF-8";

#ifndef _WIN32
// Where the system has not installed the locale, it is made into a folder of this process's own
// and read through LOCPATH: the C library keeps the locale archive it has mapped, so a locale
// added there now would not be seen. Empty when it is in place, else why not.
std::string GenerateTurkishLocale(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string generate =
        "localedef -i tr_TR -f UTF-8 '" + (folder / kTurkish).string() + "' >/dev/null 2>&1";
    if (std::system(generate.c_str()) != 0) {
        return "the locale tr_TR.UTF-8 is not installed and localedef could not make it (it "
               "needs the locales package's sources in /usr/share/i18n)";
    }
    setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, kTurkish) == nullptr) {
        return "the locale tr_TR.UTF-8 that localedef made could not be used";
    }
    return {};
}
#endif

class TurkishLocale : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the C runtime's Turkish locale needs a code page of its own; the same "
                        "comparisons run on Linux";
#else
        if (std::setlocale(LC_ALL, kTurkish) == nullptr) {
            if (const std::string why = GenerateTurkishLocale(generated_); !why.empty()) {
                GTEST_SKIP() << why;
            }
        }
        if (std::tolower('I') == 'i') {
            GTEST_SKIP() << "this C library lowers 'I' to 'i' even in tr_TR.UTF-8: nothing to "
                            "tell apart";
        }
#endif
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
#ifndef _WIN32
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(generated_, ignored);
#endif
    }

#ifndef _WIN32
  private:
    const std::filesystem::path generated_ =
        std::filesystem::temp_directory_path() /
        ("tavrel-test-locales-" + std::to_string(static_cast<long>(getpid())));
#endif
};

TEST_F(TurkishLocale, NoProxyAndBypassEntriesMatchInEveryAsciiCase) {
    const struct {
        const char* host;
        const char* noProxy;
    } exempted[] = {
        {"intranet.localhost", "INTRANET.localhost"},
        {"INTRANET.LOCALHOST", "intranet.localhost"},
        {"www.intranet.localhost", ".Intranet.Localhost"},
        {"wiki", "WIKI, other"},
    };
    for (const auto& c : exempted) {
        EXPECT_TRUE(tavrel::NoProxyMatches(c.host, c.noProxy)) << c.host << " / " << c.noProxy;
    }
    EXPECT_FALSE(tavrel::NoProxyMatches("intranet.localhost.example", "INTRANET.localhost"));

    EXPECT_TRUE(tavrel::WindowsBypassMatches("*.INTRANET.localhost", "http",
                                             "www.intranet.localhost", "80"));
    EXPECT_TRUE(tavrel::WindowsBypassMatches("HTTP://INTRANET:80", "http", "intranet", "80"));
    EXPECT_FALSE(
        tavrel::WindowsBypassMatches("*.INTRANET.localhost", "http", "intranet.other", "80"));
}

TEST_F(TurkishLocale, ARedirectWhoseHeaderNameIsInCapitalsIsFollowed) {
    RawServer server;
    server.setHandler([](const std::string& request) {
        if (request.rfind("GET /arrived ", 0) == 0) {
            return RawServer::reply("HTTP/1.1 200 OK", "arrived");
        }
        return RawServer::reply("HTTP/1.1 302 Found", "", {"LOCATION: /arrived"});
    });
    tavrel::HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.get(server.url("/start")), "arrived");
    EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
