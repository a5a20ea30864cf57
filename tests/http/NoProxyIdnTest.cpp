// no_proxy read as curl reads it, for names with letters beyond ASCII too: curl connects to a
// host in its ASCII (IDNA) form and matches no_proxy against that form only, whichever form the
// URL gives. The table says what curl does; the client must decide the same, and where the
// curl command line is installed, curl itself is asked each row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "HopTarget.h"
#include "HttpClient.h"
#include "LoopbackProxy.h"
#include "ProxyRules.h"
#include "RecordingServer.h"

using namespace tavrel::test;

namespace {

struct IdnCase {
    const char* host;   // as the URL gives it
    const char* ascii;  // the name curl connects to
    const char* noProxy;
    bool direct;  // curl goes around the proxy
};

const std::vector<IdnCase>& IdnCases() {
    static const std::vector<IdnCase> cases = {
        {"bücher.example.test", "xn--bcher-kva.example.test", "xn--bcher-kva.example.test", true},
        // An entry is compared as written: its letters beyond ASCII never match.
        {"bücher.example.test", "xn--bcher-kva.example.test", "bücher.example.test", false},
        {"xn--bcher-kva.example.test", "xn--bcher-kva.example.test", "xn--bcher-kva.example.test",
         true},
        {"xn--bcher-kva.example.test", "xn--bcher-kva.example.test", "bücher.example.test", false},
        {"BÜCHER.Example.TEST", "xn--bcher-kva.example.test", "xn--bcher-kva.example.test", true},
        {"b%C3%BCcher.example.test", "xn--bcher-kva.example.test", "xn--bcher-kva.example.test",
         true},
        {"www.bücher.example.test", "www.xn--bcher-kva.example.test", ".xn--bcher-kva.example.test",
         true},
        {"www.bücher.example.test", "www.xn--bcher-kva.example.test", "example.test", true},
        {"münchen.example.test", "xn--mnchen-3ya.example.test", "xn--bcher-kva.example.test",
         false},
        // IDNA 2008, as curl's libidn2: ß stays a letter of its own.
        {"straße.example.test", "xn--strae-oqa.example.test", "xn--strae-oqa.example.test", true},
        {"straße.example.test", "xn--strae-oqa.example.test", "strasse.example.test", false},
        {"bücher.example.test", "xn--bcher-kva.example.test", "*", true},
        {"bücher.example.test", "xn--bcher-kva.example.test", "localhost, .test", true},
    };
    return cases;
}

std::optional<std::string> Lookup(const IdnCase& c, const char* name) {
    if (std::string(name) == "http_proxy") {
        return std::string("http://127.0.0.1:9");
    }
    if (std::string(name) == "no_proxy") {
        return std::string(c.noProxy);
    }
    return std::nullopt;
}

TEST(NoProxyIdn, TheClientDecidesAsCurlForEveryFormOfTheHost) {
    for (const IdnCase& c : IdnCases()) {
        const std::string url = std::string("http://") + c.host + ":8080/data?x=1";
        const tavrel::http::Target target = tavrel::http::ParseTarget(url, nullptr);
        EXPECT_EQ(target.host, c.ascii) << url;
        EXPECT_EQ(target.url, std::string("http://") + c.ascii + ":8080/data?x=1") << url;
        const auto proxy = tavrel::ProxyFromEnvironment(
            "http", target.host, [&](const char* name) { return Lookup(c, name); });
        ASSERT_TRUE(proxy.has_value()) << url;
        EXPECT_EQ(proxy->proxy.empty(), c.direct) << url << " with no_proxy=" << c.noProxy;
    }
}

// The table is curl's reading: the curl command line (the same libcurl, with libidn2) is run
// for each row, every connection sent to loopback (--connect-to), so no name is ever looked up.
TEST(NoProxyIdn, TheTableIsWhatCurlDoes) {
    const std::string curl = FindOnPath("curl");
    if (curl.empty()) {
        GTEST_SKIP() << "the curl command line is not installed here";
    }
#ifndef _WIN32
    for (const IdnCase& c : IdnCases()) {
        RecordingServer server;
        LoopbackProxy proxy;
        const std::string port = std::to_string(server.port());
        ChildProgram run(
            {curl, "-s", "-o", "/dev/null", "--max-time", "10", "--connect-to",
             "::127.0.0.1:" + port, std::string("http://") + c.host + ":" + port + "/"},
            {"http_proxy=" + proxy.url(), std::string("no_proxy=") + c.noProxy,
             "NO_PROXY=", "all_proxy=", "ALL_PROXY=", "LC_ALL=C.UTF-8"});
        ASSERT_TRUE(run.started()) << curl;
        EXPECT_EQ(run.wait(), 0) << c.host;
        EXPECT_EQ(proxy.requestCount() == 0, c.direct) << c.host << " with no_proxy=" << c.noProxy;
        EXPECT_EQ(server.requestCount(), 1u) << c.host;
        if (server.requestCount() == 1) {
            EXPECT_EQ(server.lastRequest()->header("Host"), std::string(c.ascii) + ":" + port)
                << c.host;
        }
    }
#endif
}

// The system's bypass list on Windows is given the host as the request names it, in its ASCII
// form, so it decides alike for both forms of the URL, and an entry in the other form matches
// nothing, as in no_proxy.
TEST(NoProxyIdn, TheWindowsBypassListSeesTheAsciiFormOfEitherForm) {
    const struct {
        const char* host;
        const char* bypass;
        bool exempt;
    } cases[] = {
        {"bücher.example.test", "xn--bcher-kva.example.test", true},
        {"xn--bcher-kva.example.test", "xn--bcher-kva.example.test", true},
        {"BÜCHER.example.test", "xn--bcher-kva.example.test", true},
        {"www.bücher.example.test", "*.xn--bcher-kva.example.test", true},
        {"bücher.example.test", "bücher.example.test", false},
        {"bücher.example.test", "*.bücher.example.test", false},
    };
    for (const auto& c : cases) {
        const std::string url = std::string("http://") + c.host + "/";
        const tavrel::http::Target target = tavrel::http::ParseTarget(url, nullptr);
        EXPECT_EQ(tavrel::WindowsBypassMatches(c.bypass, target.scheme, target.host, target.port),
                  c.exempt)
            << url << " with the bypass list " << c.bypass;
    }
}

TEST(NoProxyIdn, ANameWithNoAsciiFormIsRefusedBeforeAnythingIsSent) {
    // A label longer than 63 letters has no IDNA form.
    const std::string url = "http://" + std::string(70, 'u') + "ü.example.test/";
    EXPECT_THROW(tavrel::http::ParseTarget(url, nullptr), tavrel::HttpError);
}

// curl decodes the escapes of a host: a control byte would reach the URL sent and the logs.
TEST(NoProxyIdn, AHostWithAnEscapedControlByteIsRefused) {
    for (const char* url : {"https://%7F--/", "http://a%0Ab.example.test/", "http://%00/"}) {
        try {
            tavrel::http::ParseTarget(url, nullptr);
            ADD_FAILURE() << url << " was taken";
        } catch (const tavrel::HttpError& refused) {
            const std::string words = refused.what();
            EXPECT_EQ(words.find_first_of("\x7f\n"), std::string::npos) << url << ": " << words;
        }
    }
}

}  // namespace
