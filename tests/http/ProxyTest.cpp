#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EnvironmentGuard.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "LoopbackPort.h"
#include "LoopbackProxy.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "SuiteTls.h"
#include "TestPki.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace tavrel::test;

namespace {

class ProxyTest : public SuiteTls {};

// ---------------------------------------------------------------------------------------------
// Which variable steers which request

// Windows has one environment variable per name whatever its case, so there HTTP_PROXY is
// http_proxy and NO_PROXY is no_proxy, for curl as for everyone.
#ifdef _WIN32
constexpr bool kCaseBlindEnvironment = true;
#else
constexpr bool kCaseBlindEnvironment = false;
#endif

struct RouteCase {
    const char* name;
    bool https;
    std::vector<std::pair<const char*, const char*>> variables;  // "PROXY": the proxy's URL
    bool throughProxy;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyRoute : public ProxyTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ProxyRoute, GoesThroughTheProxyExactlyWhenCurlWould) {
    const RouteCase& c = GetParam();
    LoopbackProxy proxy;
    RecordingServer origin = c.https ? RecordingServer(*identity_) : RecordingServer();
    origin.setResponse("/data", {200, {}, "from the origin", "text/plain"});
    NoProxyVariables env;
    for (const auto& [name, value] : c.variables) {
        env.set(name, std::string(value) == "PROXY" ? proxy.url() : std::string(value));
    }

    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    const std::string url = origin.url("/data?x=1", c.https ? "localhost" : "127.0.0.1");
    EXPECT_EQ(client.get(url), "from the origin");
    ASSERT_EQ(origin.requestCount(), 1u);
    EXPECT_EQ(origin.requests()[0].target, "/data?x=1");

    const auto seen = proxy.requests();
    if (!c.throughProxy) {
        EXPECT_TRUE(seen.empty());
        return;
    }
    ASSERT_EQ(seen.size(), 1u);
    if (c.https) {
        EXPECT_EQ(seen[0].method, "CONNECT");
        EXPECT_EQ(seen[0].target, "localhost:" + std::to_string(origin.port()));
    } else {
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].target, url);
    }
    EXPECT_FALSE(origin.requests()[0].hasHeader("Proxy-Authorization"));
}

INSTANTIATE_TEST_SUITE_P(
    Proxy, ProxyRoute,
    ::testing::Values(
        RouteCase{"NothingSetIsDirect", false, {}, false},
        RouteCase{"HttpProxyForHttp", false, {{"http_proxy", "PROXY"}}, true},
        // Upper case only for https and all: HTTP_PROXY may come from a request header of a
        // CGI program's caller.
        RouteCase{"UpperCaseHttpProxy", false, {{"HTTP_PROXY", "PROXY"}}, kCaseBlindEnvironment},
        RouteCase{"AllProxyForHttp", false, {{"all_proxy", "PROXY"}}, true},
        RouteCase{"UpperCaseAllProxy", false, {{"ALL_PROXY", "PROXY"}}, true},
        RouteCase{"HttpsProxyIsNotForHttp", false, {{"https_proxy", "PROXY"}}, false},
        RouteCase{"HttpsProxyForHttps", true, {{"https_proxy", "PROXY"}}, true},
        RouteCase{"UpperCaseHttpsProxy", true, {{"HTTPS_PROXY", "PROXY"}}, true},
        RouteCase{"AllProxyForHttps", true, {{"all_proxy", "PROXY"}}, true},
        RouteCase{"HttpProxyIsNotForHttps", true, {{"http_proxy", "PROXY"}}, false},
        RouteCase{"NoProxyNamesTheHost",
                  false,
                  {{"http_proxy", "PROXY"}, {"no_proxy", "example.test, 127.0.0.1"}},
                  false},
        RouteCase{
            "UpperCaseNoProxy", false, {{"http_proxy", "PROXY"}, {"NO_PROXY", "127.0.0.1"}}, false},
        RouteCase{"NoProxyStar", true, {{"https_proxy", "PROXY"}, {"no_proxy", "*"}}, false},
        RouteCase{"NoProxyAddressRange",
                  false,
                  {{"http_proxy", "PROXY"}, {"no_proxy", "10.0.0.0/8,127.0.0.0/8"}},
                  false},
        RouteCase{"NoProxyDomainOfTheHost",
                  true,
                  {{"https_proxy", "PROXY"}, {"no_proxy", ".localhost"}},
                  false},
        RouteCase{"NoProxyForOtherHosts",
                  false,
                  {{"http_proxy", "PROXY"}, {"no_proxy", "localhost,127.0.0.2"}},
                  true},
        RouteCase{"LowerCaseNoProxyWinsOverUpper",
                  false,
                  {{"http_proxy", "PROXY"}, {"no_proxy", "localhost"}, {"NO_PROXY", "*"}},
                  !kCaseBlindEnvironment}),
    [](const auto& info) { return std::string(info.param.name); });

// As for curl, an empty variable is no variable: the general one behind it serves.
TEST_F(ProxyTest, AnEmptyVariableCountsAsUnset) {
    LoopbackProxy proxy;
    RecordingServer origin;
    NoProxyVariables env;
    env.set("http_proxy", "");
    env.set("all_proxy", proxy.url());
    HttpClient client;
    client.get(origin.url("/"));
    EXPECT_EQ(origin.requestCount(), 1u);
    EXPECT_EQ(proxy.requestCount(), 1u);
}

// Every hop asks again: the first goes through the proxy, the redirect target is exempt.
TEST_F(ProxyTest, EachRedirectHopChoosesItsOwnWay) {
    LoopbackProxy proxy;
    RecordingServer first;
    RecordingServer second;
    first.setResponse("/start",
                      {302, {{"Location", second.url("/end", "localhost")}}, "", "text/plain"});
    second.setResponse("/end", {200, {}, "arrived", "text/plain"});
    NoProxyVariables env;
    env.set("http_proxy", proxy.url());
    env.set("no_proxy", "localhost");

    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.get(first.url("/start")), "arrived");
    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, first.url("/start"));
    EXPECT_EQ(second.requestCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Credentials and what a failure says

constexpr const char* kProxyUser = "proxy-user";
constexpr const char* kProxySecret = "pr0xy-s3cret";

class ProxyCredentials : public ProxyTest, public ::testing::WithParamInterface<bool> {
  protected:
    bool https() const { return GetParam(); }
    const char* variable() const { return https() ? "https_proxy" : "http_proxy"; }
    RecordingServer makeOrigin() const {
        return https() ? RecordingServer(*identity_) : RecordingServer();
    }
    std::string urlOf(const RecordingServer& origin) const {
        return origin.url("/data", https() ? "localhost" : "127.0.0.1");
    }
};

TEST_P(ProxyCredentials, FromTheProxyUrlGoToTheProxyOnlyAsBasic) {
    LoopbackProxy proxy;
    proxy.requireBasicCredentials(kProxyUser, kProxySecret);
    RecordingServer origin = makeOrigin();
    NoProxyVariables env;
    env.set(variable(), proxy.url(std::string(kProxyUser) + ":" + kProxySecret));

    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    client.addHeader("X-Api-Key", "for-the-origin-only");
    client.get(urlOf(origin));

    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    // "proxy-user:pr0xy-s3cret" in Base64.
    EXPECT_EQ(seen[0].header("Proxy-Authorization"), "Basic cHJveHktdXNlcjpwcjB4eS1zM2NyZXQ=");
    ASSERT_EQ(origin.requestCount(), 1u);
    EXPECT_FALSE(origin.requests()[0].hasHeader("Proxy-Authorization"));
    EXPECT_FALSE(origin.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(origin.requests()[0].header("X-Api-Key"), "for-the-origin-only");
    if (https()) {
        // The caller's headers are for the server; a tunnel request carries none of them.
        EXPECT_FALSE(seen[0].hasHeader("X-Api-Key"));
    }
}

TEST_P(ProxyCredentials, RefusedOnesFailNamingTheMaskedProxy) {
    LoopbackProxy proxy;
    proxy.requireBasicCredentials(kProxyUser, "another-password");
    RecordingServer origin = makeOrigin();
    NoProxyVariables env;
    env.set(variable(), proxy.url(std::string(kProxyUser) + ":" + kProxySecret));

    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    const std::string message = errorOf([&] { client.get(urlOf(origin)); });
    EXPECT_NE(message.find("407"), std::string::npos) << message;
    EXPECT_NE(message.find("(through the proxy http://127.0.0.1:" + std::to_string(proxy.port()) +
                           ", set by " + variable() + ")"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find(kProxySecret), std::string::npos) << message;
    EXPECT_EQ(message.find(kProxyUser), std::string::npos) << message;
    EXPECT_EQ(origin.requestCount(), 0u);
}

TEST_P(ProxyCredentials, AProxyThatIsNotThereFailsNamingIt) {
    const ClosedLoopbackPort closed;
    RecordingServer origin = makeOrigin();
    NoProxyVariables env;
    const std::string proxyUrl = "http://" + std::string(kProxyUser) + ":" + kProxySecret +
                                 "@127.0.0.1:" + std::to_string(closed.port());
    env.set(variable(), proxyUrl);

    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    const std::string message = errorOf([&] { client.get(urlOf(origin)); });
    EXPECT_NE(message.find("(through the proxy http://127.0.0.1:" + std::to_string(closed.port()) +
                           ", set by " + variable() + ")"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find(kProxySecret), std::string::npos) << message;
    EXPECT_EQ(message.find(kProxyUser), std::string::npos) << message;
    EXPECT_EQ(client.answer().statusCode, 0);
    EXPECT_EQ(origin.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Proxy, ProxyCredentials, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

// A proxy answers for a server it cannot reach; the status alone would hide whose answer it is.
TEST_F(ProxyTest, AStatusRefusedThroughAProxyNamesIt) {
    LoopbackProxy proxy;
    const ClosedLoopbackPort noOrigin;
    NoProxyVariables env;
    env.set("http_proxy", proxy.url());
    HttpClient client;
    const std::string message =
        errorOf([&] { client.get("http://127.0.0.1:" + std::to_string(noOrigin.port()) + "/"); });
    EXPECT_EQ(message, "Unexpected response status code: 502 (Bad Gateway) (through the proxy " +
                           proxy.url() + ", set by http_proxy)");
    EXPECT_EQ(client.answer().statusCode, 502);
}

// A direct failure says nothing of proxies: the note only appears where one was used.
TEST_F(ProxyTest, DirectFailureNamesNoProxy) {
    const ClosedLoopbackPort closed;
    NoProxyVariables env;
    HttpClient client;
    const std::string message =
        errorOf([&] { client.get("http://127.0.0.1:" + std::to_string(closed.port()) + "/"); });
    EXPECT_EQ(message.find("proxy"), std::string::npos) << message;
}

// ---------------------------------------------------------------------------------------------
// No secret of a proxy setting in any text

// Every form of a setting for a proxy that is not there: the failure names the proxy by its
// scheme, host and port, says what chose it, and holds nothing else of the setting. A blank
// setting, which curl refuses as it does, is said to be blank; one curl cannot read shows none.
TEST_F(ProxyTest, NoFormOfASettingShowsItsSecretsInAFailure) {
    const ClosedLoopbackPort closed;
    const std::string port = std::to_string(closed.port());
    const std::string at = "127.0.0.1:" + port;
    const std::string refused = "Failed to connect to 127.0.0.1 port " + port + " after ";
    // Where the proxy's address could be read and nothing answered there.
    const std::string unreachable =
        "; it is the proxy that cannot be reached, not the server: start the proxy, or change "
        "http_proxy";
    const std::string unusable =
        "; nothing could be sent through that proxy: correct http_proxy (a proxy is written "
        "http://host:port)";
    const struct {
        std::string setting;
        std::string starts;  // how the failure starts
        std::string ends;    // how it ends
    } cases[] = {
        {"http://proxy-user:Pr0xyS3cret@" + at, refused,
         " (through the proxy http://" + at + ", set by http_proxy)" + unreachable},
        {"proxy-user:Pr0xyS3cret@" + at, refused,
         " (through the proxy http://" + at + ", set by http_proxy)" + unreachable},
        {"Pr0xyS3cret@" + at, refused,
         " (through the proxy http://" + at + ", set by http_proxy)" + unreachable},
        {"http://" + at + "/?token=Pr0xyS3cret", refused,
         " (through the proxy http://" + at + ", set by http_proxy)" + unreachable},
        {"http://" + at + "/#Pr0xyS3cret", refused,
         " (through the proxy http://" + at + ", set by http_proxy)" + unreachable},
        {"socks5h://proxy-user:Pr0xyS3cret@" + at, refused,
         " (through the proxy socks5h://" + at + ", set by http_proxy)" + unreachable},
        {"ftp://proxy-user:Pr0xyS3cret@" + at, "Unsupported proxy scheme for 'ftp://" + at + "'",
         " (through the proxy ftp://" + at + ", set by http_proxy)" + unusable},
        {"http://proxy-user:Pr0xy S3cret@" + at, "Unsupported proxy syntax in '****'",
         " (through the proxy set by http_proxy, which is no proxy address curl can read)" +
             unusable},
        {" ", "Unsupported proxy syntax in ' '",
         " (through the proxy set by http_proxy, which is blank)" + unusable},
    };
    for (const auto& c : cases) {
        NoProxyVariables env;
        env.set("http_proxy", c.setting);
        for (const bool post : {false, true}) {
            HttpClient client;
            std::string response;
            const std::string message = errorOf([&] {
                if (post) {
                    client.post("http://127.0.0.1:9/x", "{}", response);
                } else {
                    client.get("http://127.0.0.1:9/x");
                }
            });
            EXPECT_EQ(message.rfind(c.starts, 0), 0u) << c.setting << ": " << message;
            EXPECT_TRUE(message.ends_with(c.ends)) << c.setting << ": " << message;
            EXPECT_EQ(message.find("Pr0xy"), std::string::npos) << message;
            EXPECT_EQ(message.find("proxy-user"), std::string::npos) << message;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Who failed

// A proxy that takes a plain http request may answer it itself, and the CONNECT of an https one
// is answered by the proxy alone: the words say so, on a GET and a POST alike, so that nobody
// takes the proxy's answer for one of the server, which may then hold the data. A proxy's own
// refusal (407) reads the same however the connection ended after it.
TEST_F(ProxyTest, FailureWordsNameThePartyThatFailed) {
    const std::string kCredentials =
        "; the proxy asks for a user name and password: write them into http_proxy as "
        "http://user:password@host:port";
    const struct {
        const char* name;
        bool https;
        std::string reply;  // the proxy's, to the request or the CONNECT
        bool reset;         // a reset follows instead of an orderly close
        std::string starts;
        std::string ends;   // before the route note
        std::string after;  // after the route note
    } cases[] = {
        {"an answer through the proxy, then a reset", false,
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\nabc", true,
         "the server or the proxy answered 401 Unauthorized, then: ",
         " (the answer stopped in its body, after 3 bytes)", ""},
        {"the proxy's own refusal, then a reset", false,
         "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 100\r\n\r\n", true,
         "The proxy refused the request: 407 Proxy Authentication Required", "", kCredentials},
        {"the proxy's own refusal", false,
         RawServer::reply("HTTP/1.1 407 Proxy Authentication Required"), false,
         "The proxy refused the request: 407 Proxy Authentication Required", "", kCredentials},
        {"CONNECT refused, then a reset", true,
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\nabc", true,
         "The proxy refused the request: 401 (CONNECT tunnel failed, response 401)", "", ""},
        {"CONNECT failed", true, RawServer::reply("HTTP/1.1 502 Bad Gateway"), false,
         "The proxy refused the request: 502 (CONNECT tunnel failed, response 502)", "", ""},
    };
    for (const auto& c : cases) {
        RawServer proxy(c.reply);
        if (c.reset) {
            proxy.resetAfterReply();
        }
        NoProxyVariables env;
        const char* variable = c.https ? "https_proxy" : "http_proxy";
        env.set(variable, proxy.url(""));
        const std::string url = std::string(c.https ? "https" : "http") + "://127.0.0.1:9/x";
        const std::string ends = c.ends + " (through the proxy " + proxy.url("") + ", set by " +
                                 variable + ")" + c.after;
        for (const bool post : {false, true}) {
            HttpClient client;
            client.setTrustedCaFileForTesting(pki_->caFile().string());
            std::string response;
            const std::string message = errorOf([&] {
                if (post) {
                    client.post(url, "{}", response);
                } else {
                    client.get(url);
                }
            });
            const std::string context = std::string(c.name) + (post ? " (POST): " : " (GET): ");
            EXPECT_EQ(message.rfind(c.starts, 0), 0u) << context << message;
            EXPECT_TRUE(message.ends_with(ends)) << context << message;
            // Where an answer had come, curl's words for what ended it stand between. Wine
            // closes in order a socket whose close should reset it: there the answer is only
            // cut short.
            if (!c.ends.empty()) {
#ifdef _WIN32
                const bool resetShown = true;
#else
                const bool resetShown =
                    message.find("Recv failure: Connection reset by peer") != std::string::npos;
#endif
                EXPECT_TRUE(resetShown) << context << message;
            } else {
                EXPECT_EQ(message, c.starts + ends) << context;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TLS options

TEST(HttpClientTls, OptionsOnThisPlatform) {
#ifdef _WIN32
    // Revocation is checked where it can be, and never blocks where it cannot.
    const std::vector<std::string> systemStore = {"REVOKE_BEST_EFFORT", "NATIVE_CA"};
    const std::vector<std::string> caFile = {"REVOKE_BEST_EFFORT"};
#else
    const std::vector<std::string> systemStore = {};
    const std::vector<std::string> caFile = {};
#endif
    EXPECT_EQ(HttpClient::tlsOptionNames(true), systemStore);
    EXPECT_EQ(HttpClient::tlsOptionNames(false), caFile);
}

}  // namespace
