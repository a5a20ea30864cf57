// An answer is a success only when it arrived whole: its status line, every header and its body
// as announced. Servers (and a proxy between) that close at chosen bytes: every cut fails both
// requests, naming who answered, the status when one was read and where the answer stopped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "EnvironmentGuard.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "LoopbackProxy.h"
#include "RawServer.h"
#include "Tinyproxy.h"

using tavrel::HttpClient;
using namespace tavrel::test;

namespace {

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct CutCase {
    const char* name;
    std::string reply;  // sent whole, then the connection is closed
    int code;           // the status read before the cut, 0 for none
    const char* reason;
    std::string words;  // what follows "<party> answered <code> <reason>, then: ", or all
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<CutCase>& CutCases() {
    static const std::vector<CutCase> cases = {
        {"InsideTheStatusLine", "HTTP/1.1 20", 0, "",
         "Empty reply from server (the connection closed before a whole status line came)"},
        {"BeforeTheStatusLineEnds", "HTTP/1.1 200 OK", 0, "",
         "Empty reply from server (the connection closed before a whole status line came)"},
        {"InsideAHeaderName", "HTTP/1.1 200 OK\r\nSer", 200, "OK",
         "the answer stopped in its headers: the connection closed before their end"},
        {"AfterAHeaderLine", "HTTP/1.1 200 OK\r\nServer: raw\r\n", 200, "OK",
         "the answer stopped in its headers: the connection closed before their end"},
        {"InsideTheBlankLine", "HTTP/1.1 200 OK\r\nServer: raw\r\n\r", 200, "OK",
         "the answer stopped in its headers: the connection closed before their end"},
        {"InTheHeadersOfAnErrorStatus", "HTTP/1.1 500 Internal Server Error\r\nServ", 500,
         "Internal Server Error",
         "the answer stopped in its headers: the connection closed before their end"},
        {"AfterAnInterimAnswer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSer", 200, "OK",
         "the answer stopped in its headers: the connection closed before their end"},
        {"InTheHeadersAfterTheLength", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", 200, "OK",
         "transfer closed with 4 bytes remaining to read (the answer stopped in its headers)"},
        {"InsideAChunkSize", kChunked + "1", 200, "OK",
         "transfer closed with outstanding read data remaining (the answer stopped in its body, "
         "after 0 bytes)"},
        {"InsideAChunk", kChunked + "4\r\nab", 200, "OK",
         "transfer closed with outstanding read data remaining (the answer stopped in its body, "
         "after 2 bytes)"},
        {"BeforeTheLastChunk", kChunked + "4\r\nbody\r\n", 200, "OK",
         "transfer closed with outstanding read data remaining (the answer stopped in its body, "
         "after 4 bytes)"},
        {"InsideTheLastChunk", kChunked + "4\r\nbody\r\n0\r\n", 200, "OK",
         "transfer closed with outstanding read data remaining (the answer stopped in its body, "
         "after 4 bytes)"},
        {"InsideTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfive.", 200, "OK",
         "transfer closed with 5 bytes remaining to read (the answer stopped in its body, after 5 "
         "bytes)"},
    };
    return cases;
}

// Answers that end where they announce (or, unannounced, at the close): whole, so successes.
const std::vector<std::pair<const char*, std::string>>& WholeAnswers() {
    static const std::vector<std::pair<const char*, std::string>> answers = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"},
        {"chunked", kChunked + "4\r\nbody\r\n0\r\n\r\n"},
        {"closed after an unannounced body", "HTTP/1.1 200 OK\r\n\r\nbody"},
    };
    return answers;
}

// The message a GET and a POST of the URL fail with; both must fail with the same one.
std::string FailureOfBoth(const std::string& url, int expectedCode, const std::string& context) {
    HttpClient getter;
    const std::string got = errorOf([&] { getter.get(url, {200, 500}); });
    EXPECT_EQ(getter.answer().statusCode, expectedCode) << context << " (GET)";
    HttpClient poster;
    std::string response;
    const std::string posted = errorOf([&] { poster.post(url, "{\"a\":1}", response); });
    EXPECT_EQ(poster.answer().statusCode, expectedCode) << context << " (POST)";
    EXPECT_EQ(posted, got) << context;
    return got;
}

std::string Expected(const CutCase& c, const std::string& party, const std::string& route) {
    if (c.code == 0) {
        return c.words + route;
    }
    std::string text = party + " answered " + std::to_string(c.code);
    if (*c.reason != '\0') {
        text += std::string(" ") + c.reason;
    }
    return text + ", then: " + c.words + route;
}

class CutAnswer : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAnswer, FailsDirectlyAndThroughAProxyNamingWhereItStopped) {
    const CutCase& c = GetParam();
    RawServer server(c.reply);
    NoProxyVariables env;
    EXPECT_EQ(FailureOfBoth(server.url("/x"), c.code, "direct"), Expected(c, "the server", ""));

    // Through a proxy that passes the bytes on and closes when the server does, the answer may
    // as well be the proxy's own.
    LoopbackProxy proxy;
    env.set("http_proxy", proxy.url());
    EXPECT_EQ(FailureOfBoth(server.url("/x"), c.code, "through the proxy"),
              Expected(c, "the server or the proxy",
                       " (through the proxy " + proxy.url() + ", set by http_proxy)"));
    EXPECT_EQ(proxy.requestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(HttpClient, CutAnswer, ::testing::ValuesIn(CutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeAnswer, SucceedsDirectlyAndThroughAProxy) {
    for (const auto& [name, reply] : WholeAnswers()) {
        RawServer server(reply);
        NoProxyVariables env;
        LoopbackProxy proxy;
        for (const bool proxied : {false, true}) {
            if (proxied) {
                env.set("http_proxy", proxy.url());
            }
            HttpClient getter;
            EXPECT_EQ(getter.get(server.url("/x")), "body") << name << (proxied ? " (proxy)" : "");
            HttpClient poster;
            std::string response;
            poster.post(server.url("/x"), "{}", response);
            EXPECT_EQ(response, "body") << name << (proxied ? " (proxy)" : "");
            EXPECT_EQ(poster.answer().statusCode, 200) << name;
        }
    }
}

// A real proxy from the distribution, where it is installed: whatever it makes of a cut (an
// error page of its own for a cut in the headers, the bytes it got for a cut in the body), no
// row is taken for a success, and a whole answer still is.
TEST(CutAnswerThroughTinyproxy, NoRowPassesForASuccess) {
    Tinyproxy tinyproxy;
    if (!tinyproxy.started()) {
        GTEST_SKIP() << tinyproxy.whyNot();
    }
    NoProxyVariables env;
    env.set("http_proxy", tinyproxy.url());
    for (const CutCase& c : CutCases()) {
        RawServer server(c.reply);
        for (const bool post : {false, true}) {
            HttpClient client;
            std::string response;
            const std::string message = errorOf([&] {
                if (post) {
                    client.post(server.url("/x"), "{}", response);
                    // A complete answer of the proxy's own: a failure status, never a 200.
                    if (client.answer().statusCode != 200) {
                        throw tavrel::HttpError("status " +
                                                std::to_string(client.answer().statusCode) +
                                                client.answer().route);
                    }
                } else {
                    client.get(server.url("/x"));
                }
            });
            EXPECT_NE(
                message.find("(through the proxy " + tinyproxy.url() + ", set by http_proxy)"),
                std::string::npos)
                << c.name << (post ? " (POST): " : " (GET): ") << message;
        }
    }
    for (const auto& [name, reply] : WholeAnswers()) {
        RawServer server(reply);
        HttpClient client;
        EXPECT_EQ(client.get(server.url("/x")), "body") << name;
    }
}

}  // namespace
