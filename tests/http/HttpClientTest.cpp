#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "EnvironmentGuard.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "UrlMasking.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace tavrel::test;

namespace {

// Writes a file a test relies on; a file that could not be written fails the test rather than
// leave a check of "nothing was read" passing on a file that was never there.
void writeTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string bodyOf(const std::string& raw) {
    const auto end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

// ---------------------------------------------------------------------------------------------
// Exact request bytes

struct WireCase {
    const char* name;
    bool post;
    std::string body;
    std::vector<std::pair<std::string, std::string>> added;
    std::string requestLine;
    std::vector<std::string> extraLines;  // besides Host and Connection
};

void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class WireFormat : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireFormat, SendsExactlyTheExpectedHeaders) {
    const WireCase& c = GetParam();
    RawServer server(RawServer::reply("HTTP/1.1 200 OK", "fine"));
    HttpClient client;
    for (const auto& [name, value] : c.added) {
        client.addHeader(name, value);
    }
    std::string response;
    if (c.post) {
        client.post(server.url("/upload/file?id=7&x=a%20b"), c.body, response);
    } else {
        response = client.get(server.url("/upload/file?id=7&x=a%20b"));
    }
    EXPECT_EQ(response, "fine");

    ASSERT_EQ(server.requestCount(), 1u);
    const std::string raw = server.requests().front();
    std::vector<std::string> lines = headerLines(raw);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.requestLine);
    lines.erase(lines.begin());

    std::vector<std::string> expected = c.extraLines;
    expected.push_back("Host: 127.0.0.1:" + std::to_string(server.port()));
    expected.push_back("Connection: close");
    EXPECT_EQ(sorted(lines), sorted(expected));
    EXPECT_TRUE(bodyOf(raw) == c.body) << "body differs, size " << bodyOf(raw).size();
}

const std::string kTwoMegabytes(2 * 1024 * 1024, 'z');

INSTANTIATE_TEST_SUITE_P(
    HttpClient, WireFormat,
    ::testing::Values(WireCase{"Get", false, "", {}, "GET /upload/file?id=7&x=a%20b HTTP/1.1", {}},
                      WireCase{"GetWithAddedHeaders",
                               false,
                               "",
                               {{"X-Token", "abc 123"}, {"X-Empty", ""}},
                               "GET /upload/file?id=7&x=a%20b HTTP/1.1",
                               {"X-Token: abc 123", "X-Empty:"}},
                      WireCase{"Post",
                               true,
                               "name=value&other=1",
                               {},
                               "POST /upload/file?id=7&x=a%20b HTTP/1.1",
                               {"Content-Length: 18"}},
                      WireCase{"EmptyPost",
                               true,
                               "",
                               {},
                               "POST /upload/file?id=7&x=a%20b HTTP/1.1",
                               {"Content-Length: 0"}},
                      // Large enough for curl to want "Expect: 100-continue" on its own.
                      WireCase{"LargePost",
                               true,
                               kTwoMegabytes,
                               {},
                               "POST /upload/file?id=7&x=a%20b HTTP/1.1",
                               {"Content-Length: 2097152"}},
                      WireCase{"PostWithOwnContentType",
                               true,
                               std::string("{\"a\":1}\0tail", 12),
                               {{"Content-Type", "application/json"}},
                               "POST /upload/file?id=7&x=a%20b HTTP/1.1",
                               {"Content-Type: application/json", "Content-Length: 12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientHeaders, RejectsHeaderInjection) {
    HttpClient client;
    EXPECT_THROW(client.addHeader("X-A", "1\r\nX-Injected: 2"), HttpError);
    EXPECT_THROW(client.addHeader("X-A: 1", "2"), HttpError);
    EXPECT_THROW(client.addHeader("", "2"), HttpError);
}

// ---------------------------------------------------------------------------------------------
// Status code and text

struct StatusCase {
    const char* name;
    std::string reply;
    int code;
    std::string text;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class FinalStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FinalStatus, PostAcceptsAndReportsIt) {
    const StatusCase& c = GetParam();
    RawServer server(c.reply);
    HttpClient client;
    std::string response = "kept|";
    client.post(server.url("/"), "x", response);
    EXPECT_EQ(client.answer().statusCode, c.code);
    EXPECT_EQ(client.answer().statusText, c.text);
    EXPECT_EQ(response, "kept|body");

    // A GET judges by the same code: allowed, it is no "Unexpected response status code".
    HttpClient getter;
    EXPECT_EQ(getter.get(server.url("/"), {c.code}), "body");
    EXPECT_EQ(getter.answer().statusCode, c.code);
    EXPECT_EQ(getter.answer().statusText, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    HttpClient, FinalStatus,
    ::testing::Values(
        StatusCase{"Created", RawServer::reply("HTTP/1.1 201 Created", "body"), 201, "Created"},
        StatusCase{"ServerError", RawServer::reply("HTTP/1.1 500 Internal Server Error", "body"),
                   500, "Internal Server Error"},
        StatusCase{"CustomReason", RawServer::reply("HTTP/1.1 299 Stored it for you", "body"), 299,
                   "Stored it for you"},
        StatusCase{"EmptyReason", RawServer::reply("HTTP/1.1 200 ", "body"), 200, ""},
        // Status lines the client reads though they bend the grammar: the code is the one it
        // read, the reason the text after the code.
        StatusCase{"NoReasonNorSpace", RawServer::reply("HTTP/1.1 200", "body"), 200, ""},
        StatusCase{"TwoSpacesBeforeTheCode", RawServer::reply("HTTP/1.1  200 OK", "body"), 200,
                   "OK"},
        StatusCase{"SpacesAroundTheReason", RawServer::reply("HTTP/1.1 201   Made it  ", "body"),
                   201, "Made it"},
        // A redirect is the final answer while redirects are off, even with a Location.
        StatusCase{
            "RedirectNotFollowed",
            RawServer::reply("HTTP/1.1 301 Moved Permanently", "body", {"Location: /elsewhere"}),
            301, "Moved Permanently"},
        StatusCase{"InterimResponsesDoNotCount",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" +
                       RawServer::reply("HTTP/1.1 202 Accepted For Later", "body"),
                   202, "Accepted For Later"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientStatus, GetOutsideAllowedStatusesThrowsWithStatusReadable) {
    RawServer server(RawServer::reply("HTTP/1.1 404 Not Found", "missing"));
    HttpClient client;
    // The fixed words first, then the reason phrase and what the answer said.
    EXPECT_EQ(errorOf([&] { client.get(server.url("/nope")); }),
              "Unexpected response status code: 404 (Not Found); the server said: \"missing\"");
    EXPECT_EQ(client.answer().statusCode, 404);
    EXPECT_EQ(client.answer().statusText, "Not Found");

    HttpClient lenient;
    EXPECT_EQ(lenient.get(server.url("/nope"), {200, 404}), "missing");
}

TEST(HttpClientStatus, NoServerListening) {
    ClosedLoopbackPort closed;
    HttpClient client;
    std::string response;
    const std::string message = errorOf([&] {
        client.post("http://127.0.0.1:" + std::to_string(closed.port()) + "/", "x", response);
    });
    EXPECT_NE(message.find("onnect"), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(closed.port())), std::string::npos) << message;
    EXPECT_EQ(client.answer().statusCode, 0);
    EXPECT_EQ(client.answer().statusText, "");
}

TEST(HttpClientStatus, ConnectionClosedWithoutReply) {
    RawServer server("");
    HttpClient client;
    EXPECT_FALSE(errorOf([&] { client.get(server.url("/")); }).empty());
    EXPECT_EQ(client.answer().statusCode, 0);
}

TEST(HttpClientStatus, StatusReadableAfterTruncatedBody) {
    RawServer server("HTTP/1.1 200 Here It Comes\r\nContent-Length: 100\r\n\r\nonly ten..");
    HttpClient client;
    EXPECT_FALSE(errorOf([&] { client.get(server.url("/")); }).empty());
    EXPECT_EQ(client.answer().statusCode, 200);
    EXPECT_EQ(client.answer().statusText, "Here It Comes");
}

// A failure after the status line names the answer that came before it, so that the caller
// never takes a request the server acted on for one it never saw; without a final status line
// the client's own words stand alone.
TEST(HttpClientStatus, FailureAfterTheStatusLineNamesTheAnswer) {
    const struct {
        const char* name;
        std::string reply;
        int code;
        std::string prefix;  // how the error starts
    } cases[] = {
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly five", 200,
         "the server answered 200 OK, then: transfer closed with 91 bytes remaining to read"},
        {"broken chunk size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nfine\r\nzz\r\nbad\r\n", 200,
         "the server answered 200 OK, then: "},
        {"chunked answer cut short",
         "HTTP/1.1 202 Accepted\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nnot sixteen", 202,
         "the server answered 202 Accepted, then: "},
        {"error status cut short", "HTTP/1.1 404 Not Found\r\nContent-Length: 50\r\n\r\nmissing",
         404, "the server answered 404 Not Found, then: transfer closed with 43 bytes remaining"},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 9\r\n\r\nfour", 200,
         "the server answered 200, then: transfer closed with 5 bytes remaining to read"},
        // The only status line that came is an interim one: it is the one reported, with the
        // true words about what came after it.
        {"interim answer only", "HTTP/1.1 100 Continue\r\n\r\n", 100,
         "the server answered 100 Continue, then: Empty reply from server (no final answer came "
         "after it)"},
        {"an unasked new protocol, then the end", "HTTP/1.1 101 Switching Protocols\r\n\r\n", 101,
         "the server answered 101 Switching Protocols, then: Empty reply from server (no final "
         "answer came after it)"},
        {"nothing at all", "", 0, ""},
    };
    for (const auto& c : cases) {
        RawServer server(c.reply);
        for (const bool post : {true, false}) {
            HttpClient client;
            std::string response;
            const std::string message = errorOf([&] {
                if (post) {
                    client.post(server.url("/"), "x", response);
                } else {
                    client.get(server.url("/"), {200, 202, 404});
                }
            });
            const std::string context = std::string(c.name) + (post ? " (POST)" : " (GET)");
            EXPECT_EQ(client.answer().statusCode, c.code) << context;
            EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << context << ": " << message;
            EXPECT_FALSE(message.empty() || message.ends_with("then: ")) << context;
            if (c.code == 0) {
                EXPECT_EQ(message.find("the server answered"), std::string::npos) << context;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Redirects

ScriptedResponse redirectTo(int status, const std::string& location) {
    return {status, {{"Location", location}}, "redirect body", "text/plain"};
}

struct RedirectCase {
    int status;
    bool post;
    std::string expectedMethod;
    bool bodyKept;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << (c.post ? "POST " : "GET ") << c.status;
}

class RedirectHop : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectHop, FollowsWithTheRightMethodAndBody) {
    const RedirectCase& c = GetParam();
    RecordingServer server;
    server.setResponse("/start", redirectTo(c.status, "/end?step=2"));
    server.setResponse("/end", {200, {}, "final body", "text/plain"});

    HttpClient client;
    client.setFollowRedirects(true);
    client.addHeader("X-Trace", "t1");
    std::string response;
    if (c.post) {
        response = "prefix|";
        client.post(server.url("/start"), "payload-bytes", response);
        EXPECT_EQ(response, "prefix|final body");
    } else {
        EXPECT_EQ(client.get(server.url("/start")), "final body");
    }
    EXPECT_EQ(client.answer().statusCode, 200);
    EXPECT_EQ(client.answer().statusText, "OK");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest& hop = requests[1];
    EXPECT_EQ(hop.target, "/end?step=2");
    EXPECT_EQ(hop.method, c.expectedMethod);
    EXPECT_EQ(hop.header("X-Trace"), "t1");
    if (c.bodyKept) {
        EXPECT_EQ(hop.body, "payload-bytes");
        EXPECT_EQ(hop.header("Content-Length"), "13");
    } else {
        EXPECT_EQ(hop.body, "");
        EXPECT_FALSE(hop.hasHeader("Content-Length"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HttpClient, RedirectHop,
    ::testing::Values(RedirectCase{301, false, "GET", false},
                      RedirectCase{302, false, "GET", false},
                      RedirectCase{303, false, "GET", false},
                      RedirectCase{307, false, "GET", false},
                      RedirectCase{308, false, "GET", false}, RedirectCase{301, true, "POST", true},
                      RedirectCase{302, true, "POST", true}, RedirectCase{303, true, "GET", false},
                      RedirectCase{307, true, "POST", true}, RedirectCase{308, true, "POST", true}),
    [](const auto& info) {
        return std::string(info.param.post ? "Post" : "Get") + std::to_string(info.param.status);
    });

TEST(HttpClientRedirects, RelativeTargetsResolveAgainstTheCurrentUrl) {
    RecordingServer server;
    server.setResponse("/a/b/start", redirectTo(302, "../c/next?x=1"));
    server.setResponse("/a/c/next", redirectTo(302, "last"));
    server.setResponse("/a/c/last", {200, {}, "done", "text/plain"});
    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.get(server.url("/a/b/start")), "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/a/c/next?x=1");
    EXPECT_EQ(requests[2].target, "/a/c/last");
}

TEST(HttpClientRedirects, OffByDefault) {
    RecordingServer server;
    server.setResponse("/start", redirectTo(302, "/end"));
    HttpClient client;
    EXPECT_EQ(errorOf([&] {
                  client.get(server.url("/start"));
              }).rfind("Unexpected response status code: 302 (Found)", 0),
              0u);
    EXPECT_EQ(client.answer().statusText, "Found");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HttpClientRedirects, OnlyRedirectStatusesWithATargetAreFollowed) {
    RecordingServer server;
    server.setResponse("/multiple", redirectTo(300, "/end"));
    server.setResponse("/nowhere", {302, {}, "no target", "text/plain"});
    for (const char* path : {"/multiple", "/nowhere"}) {
        HttpClient client;
        client.setFollowRedirects(true);
        std::string response;
        client.post(server.url(path), "x", response);
        EXPECT_NE(client.answer().statusCode, 200) << path;
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

// /hop/N redirects to /hop/N+1 until N reaches the number of redirects asked for.
void scriptHops(RecordingServer& server, int redirects) {
    server.setHandler([redirects](const RecordedRequest& req) -> ScriptedResponse {
        const int n = std::stoi(req.target.substr(5));
        if (n < redirects) {
            return redirectTo(307, "/hop/" + std::to_string(n + 1));
        }
        return {200, {}, "arrived after " + std::to_string(n), "text/plain"};
    });
}

TEST(HttpClientRedirects, SixteenHopsSucceed) {
    RecordingServer server;
    scriptHops(server, 16);
    HttpClient client;
    client.setFollowRedirects(true);
    EXPECT_EQ(client.get(server.url("/hop/0")), "arrived after 16");
    EXPECT_EQ(server.requestCount(), 17u);
}

TEST(HttpClientRedirects, SeventeenHopsFail) {
    RecordingServer server;
    scriptHops(server, 17);
    HttpClient client;
    client.setFollowRedirects(true);
    std::string response;
    EXPECT_EQ(errorOf([&] { client.post(server.url("/hop/0"), "x", response); }),
              "Maximum allowed redirects reached : 16");
    EXPECT_EQ(server.requestCount(), 17u);
    EXPECT_EQ(client.answer().statusCode, 307);
}

// ---------------------------------------------------------------------------------------------
// Only http and https

// A file no transfer may read, in a folder of the test's own: tests run in parallel, and one
// that removed another's file would let that test's "not read" checks pass on nothing. The file
// must still be there when the test ends.
class SecretFile {
  public:
    static constexpr const char* kContent = "TOP-SECRET-CONTENT";

    SecretFile() : path_(dir_.filePath(QStringLiteral("secret.txt"))) {
        EXPECT_TRUE(dir_.isValid());
        writeTestFile(path_, kContent);
    }
    ~SecretFile() {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == kContent)
            << "the secret file did not last the test: " << path_.toStdString();
    }
    std::string url() const { return "file://" + path_.toStdString(); }

  private:
    QTemporaryDir dir_;
    QString path_;
};

TEST(HttpClientSchemes, RedirectToAnotherSchemeFailsBeforeAnythingIsRead) {
    SecretFile secret;
    RawServer ftpLike("220 hello\r\n");
    RecordingServer server;
    server.setResponse("/to-file", redirectTo(302, secret.url()));
    server.setResponse("/to-ftp",
                       redirectTo(307, "ftp://127.0.0.1:" + std::to_string(ftpLike.port()) + "/x"));
    for (const char* path : {"/to-file", "/to-ftp"}) {
        HttpClient client;
        client.setFollowRedirects(true);
        std::string response;
        const std::string message =
            errorOf([&] { client.post(server.url(path), "payload", response); });
        EXPECT_NE(message.find("scheme"), std::string::npos) << message;
        EXPECT_EQ(response.find(SecretFile::kContent), std::string::npos) << path;
    }
    EXPECT_EQ(ftpLike.requestCount(), 0u);
}

TEST(HttpClientSchemes, OtherSchemesGivenDirectlyFail) {
    SecretFile secret;
    RawServer listener;
    const std::string port = std::to_string(listener.port());
    for (const std::string& url : {secret.url(), "ftp://127.0.0.1:" + port + "/",
                                   "gopher://127.0.0.1:" + port + "/", "127.0.0.1:" + port + "/"}) {
        HttpClient client;
        std::string body;
        EXPECT_THROW(body = client.get(url), HttpError) << url;
        EXPECT_EQ(body, "") << url;
        EXPECT_EQ(client.answer().statusCode, 0) << url;
    }
    EXPECT_EQ(listener.requestCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Credentials in the URL

struct CredentialCase {
    const char* name;
    std::string userInfo;
    std::string authorization;
};

void PrintTo(const CredentialCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlCredentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(UrlCredentials, SentAsBasicAuthorization) {
    const CredentialCase& c = GetParam();
    RecordingServer server;
    HttpClient client;
    client.get("http://" + c.userInfo + "@127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), c.authorization);
}

INSTANTIATE_TEST_SUITE_P(
    HttpClient, UrlCredentials,
    ::testing::Values(CredentialCase{"UserAndPassword", "user:pass", "Basic dXNlcjpwYXNz"},
                      CredentialCase{"UserOnly", "user", "Basic dXNlcjo="},
                      CredentialCase{"EmptyPassword", "alice:", "Basic YWxpY2U6"},
                      CredentialCase{"PercentEncoded", "us%40er:p%3Ass", "Basic dXNAZXI6cDpzcw=="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientCredentials, KeptOnTheSameHostDroppedForAnother) {
    RecordingServer server;
    server.setResponse("/same", redirectTo(302, "/landing"));
    server.setResponse("/away", redirectTo(302, server.url("/landing", "localhost")));
    const std::string base = "http://user:pass@127.0.0.1:" + std::to_string(server.port());

    HttpClient same;
    same.setFollowRedirects(true);
    same.get(base + "/same");
    HttpClient away;
    away.setFollowRedirects(true);
    away.get(base + "/away");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(requests[2].header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(requests[3].header("Host"), "localhost:" + std::to_string(server.port()));
    EXPECT_FALSE(requests[3].hasHeader("Authorization"));
}

// ---------------------------------------------------------------------------------------------
// Credentials never show: every URL form the client sends credentials from has its whole user
// info masked, and every error that repeats a URL or a redirect target masks it too.

TEST(HttpClientMasking, UserInfoIsMaskedInTheTextAndInEveryError) {
    RecordingServer server;
    const std::string port = std::to_string(server.port());
    const std::string host = "127.0.0.1:" + port;
    // "Basic Ym9iOlMzY3IzdFBX" is bob:S3cr3tPW.
    const struct {
        std::string url;
        std::string shown;
        bool accepted;
    } cases[] = {
        {"http://bob:S3cr3tPW@" + host + "/x", "http://****@" + host + "/x", true},
        {"http:/bob:S3cr3tPW@" + host + "/x", "http:/****@" + host + "/x", true},
        {"http:///bob:S3cr3tPW@" + host + "/x", "http:///****@" + host + "/x", true},
        {"HTTP://bob:S3cr3tPW@" + host + "/a@b?c=d:e@f", "HTTP://****@" + host + "/a@b?c=d:e@f",
         true},
        {"http://bob:S3cr3tPW@127.0.0.1:99999/x", "http://****@127.0.0.1:99999/x", false},
        {"http://bob:S3 cr3tPW@" + host + "/x", "http://****@" + host + "/x", false},
        {"http://bob:S3#cr3tPW@" + host + "/x", "http://****@" + host + "/x", false},
        {"http://bob:S3/cr3tPW@" + host + "/x", "http://****@" + host + "/x", false},
        {"bob:S3cr3tPW@" + host + "/x", "bob:****@" + host + "/x", false},
        {"//bob:S3cr3tPW@" + host + "/x", "//****@" + host + "/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::MaskUrlUserInfo(c.url), c.shown) << c.url;
        server.clearRequests();
        HttpClient client;
        try {
            client.get(c.url);
            EXPECT_TRUE(c.accepted) << c.url;
            ASSERT_EQ(server.requestCount(), 1u) << c.url;
            EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic Ym9iOlMzY3IzdFBX")
                << c.url;
        } catch (const HttpError& error) {
            EXPECT_FALSE(c.accepted) << c.url << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).find("cr3tPW"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.shown), std::string::npos) << error.what();
        }
    }

    // A redirect to a target the client rejects names it masked.
    server.setResponse("/hop", redirectTo(302, "http://eve:S3cr3tPW@127.0.0.1:99999/"));
    HttpClient client;
    client.setFollowRedirects(true);
    try {
        client.get(server.url("/hop"));
        ADD_FAILURE() << "the redirect target was accepted";
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Invalid redirect target 'http://****@127.0.0.1:99999/': Port number was not a "
                  "decimal number between 0 and 65535");
    }
}

// ---------------------------------------------------------------------------------------------
// Cookies

TEST(HttpClientCookies, SentAfterSameHostRedirectOnly) {
    RecordingServer server;
    auto setCookie = [](const std::string& location) {
        ScriptedResponse r = redirectTo(302, location);
        r.headers.emplace_back("Set-Cookie", "session=abc123; Path=/");
        return r;
    };
    server.setResponse("/same", setCookie("/landing"));
    server.setResponse("/away", setCookie(server.url("/landing", "localhost")));

    HttpClient same;
    same.setFollowRedirects(true);
    same.get(server.url("/same"));
    HttpClient away;
    away.setFollowRedirects(true);
    away.get(server.url("/away"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[0].hasHeader("Cookie"));
    EXPECT_EQ(requests[1].header("Cookie"), "session=abc123");
    // A new client starts without cookies, and the other host gets none.
    EXPECT_FALSE(requests[2].hasHeader("Cookie"));
    EXPECT_FALSE(requests[3].hasHeader("Cookie"));
}

// ---------------------------------------------------------------------------------------------
// Environment

TEST(HttpClientEnvironment, NetrcIsIgnored) {
    RecordingServer server;
    // A home of this test's own, which no test running beside it can remove.
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString netrc = home.filePath(QStringLiteral(".netrc"));
    writeTestFile(netrc, "machine 127.0.0.1 login netuser password netpass\n");
    EnvironmentGuard env;
    env.set("HOME", home.path().toStdString());
    env.set("NETRC", netrc.toStdString());

    HttpClient client;
    client.get(server.url("/"));
    ASSERT_TRUE(QFile::exists(netrc));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
}

}  // namespace
