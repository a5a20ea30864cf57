// Answers as hostile or careless servers send them: compressed without being asked, with two
// redirect targets, a 303 after a form's POST, an unasked 101, control bytes in a reason phrase
// or a redirect target. The client judges and hands on the text the answer carries, follows one
// target or none, and says what came in words that hold no raw control byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "CompressedAnswers.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "RawServer.h"

using tavrel::HttpClient;
using namespace tavrel::test;

namespace {

bool HoldsRawControls(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// The header lines of a request, without the request line, in the order they came.
std::vector<std::string> HeaderNames(const std::string& raw) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = headerLines(raw);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        names.push_back(lines[i].substr(0, lines[i].find(':')));
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct CodingCase {
    const char* name;
    std::string coding;  // the Content-Encoding header's value
    std::string body;    // as sent
    std::string text;    // as decoded
    std::string error;   // after "the server answered 200 OK, then: "; empty: decoded to `text`
};

void PrintTo(const CodingCase& c, std::ostream* os) {
    *os << c.name;
}

class ContentCoding : public testing::TestWithParam<CodingCase> {};

// The answer is decoded before anybody looks at it, and the request names no coding: the
// same bytes as a request to a server that never compresses.
TEST_P(ContentCoding, IsDecodedOrNamedWithTheRequestUnchanged) {
    const CodingCase& c = GetParam();
    RawServer server(RawServer::reply(
        "HTTP/1.1 200 OK", c.body,
        {"Content-Encoding: " + c.coding, "Content-Type: text/plain; charset=utf-8"}));
    RawServer plain(RawServer::reply("HTTP/1.1 200 OK", c.text));
    for (const bool post : {false, true}) {
        HttpClient client;
        std::string body;
        std::string error;
        try {
            if (post) {
                client.post(server.url("/import"), "{\"rows\":12}", body);
            } else {
                body = client.get(server.url("/import"));
            }
        } catch (const tavrel::HttpError& e) {
            error = e.what();
        }
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(body, c.text) << c.name;
        } else {
            EXPECT_EQ(error, "the server answered 200 OK, then: " + c.error) << c.name;
            EXPECT_EQ(body, "") << c.name << ": nothing of it is handed on";
            EXPECT_EQ(client.answer().statusCode, 200) << c.name;
        }
        HttpClient plainClient;
        std::string plainBody;
        if (post) {
            plainClient.post(plain.url("/import"), "{\"rows\":12}", plainBody);
        } else {
            plainBody = plainClient.get(plain.url("/import"));
        }
    }
    const std::vector<std::string> sent = server.requests();
    const std::vector<std::string> sentPlainly = plain.requests();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sentPlainly.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(HeaderNames(sent[i]), HeaderNames(sentPlainly[i])) << c.name << ": " << sent[i];
        EXPECT_EQ(sent[i].find("ccept-Encoding"), std::string::npos) << sent[i];
        EXPECT_EQ(sent[i].find("\r\nTE:"), std::string::npos) << sent[i];
    }
}

// Every build decodes gzip and deflate (the Windows one too: its libcurl carries zlib).
INSTANTIATE_TEST_SUITE_P(
    HttpClient, ContentCoding,
    testing::Values(
        CodingCase{"GzipRefusal", "gzip", kRefusedGzip, kRefusedText, ""},
        CodingCase{"GzipSuccess", "gzip", kImportedGzip, kImportedText, ""},
        CodingCase{"XGzipAlias", "x-gzip", kImportedGzip, kImportedText, ""},
        CodingCase{"DeflateRefusal", "deflate", kRefusedDeflate, kRefusedText, ""},
        CodingCase{"DeflateSuccess", "deflate", kImportedDeflate, kImportedText, ""},
        CodingCase{"NamesInAnyCaseWithIdentity", "identity, GZip", kImportedGzip, kImportedText,
                   ""},
        CodingCase{"IdentityOnly", "identity", kImportedText, kImportedText, ""},
        // Named gzip but not: a failure, never the bytes as they came.
        CodingCase{"GzipThatIsNot", "gzip", kImportedText, "",
                   "Error while processing content unencoding: incorrect header check (the "
                   "answer stopped in its body, after 0 bytes)"},
        // A coding no build of the client decodes.
        CodingCase{"Compress", "compress", "\x1F\x9D\x90", "",
                   "the answer is in the content coding \"compress\", which this program cannot "
                   "decode"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Redirect targets

struct HopCase {
    const char* name;
    std::vector<std::string> locations;  // the first answer's Location headers
    std::string error;                   // empty: followed to /first
};

void PrintTo(const HopCase& c, std::ostream* os) {
    *os << c.name;
}

class RedirectTargets : public testing::TestWithParam<HopCase> {};

TEST_P(RedirectTargets, OneIsFollowedTwoAreRefused) {
    const HopCase& c = GetParam();
    RawServer server;
    server.setHandler([&c](const std::string& request) {
        if (request.rfind("POST /start ", 0) != 0) {
            return RawServer::reply("HTTP/1.1 200 OK", "arrived at " + headerLines(request)[0]);
        }
        std::vector<std::string> lines;
        for (const std::string& location : c.locations) {
            lines.push_back("Location: " + location);
        }
        return RawServer::reply("HTTP/1.1 302 Found", "moved", lines);
    });
    HttpClient client;
    client.setFollowRedirects(true);
    std::string body;
    std::string error;
    try {
        client.post(server.url("/start"), "payload", body);
    } catch (const tavrel::HttpError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(body, "arrived at POST /first HTTP/1.1");
        EXPECT_EQ(server.requestCount(), 2u);
    } else {
        EXPECT_EQ(server.requestCount(), 1u) << "neither target is asked";
        EXPECT_EQ(client.answer().statusCode, 302);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HttpClient, RedirectTargets,
    testing::Values(HopCase{"One", {"/first"}, ""},
                    HopCase{"TheSameTwice", {"/first", "/first"}, ""},
                    HopCase{"AnEmptyOneBesideIt", {"", "/first"}, ""},
                    HopCase{"TwoDifferent",
                            {"/first", "/second"},
                            "the server answered 302 Found, then: two redirect targets, '/first' "
                            "and '/second': neither is followed"},
                    HopCase{"ThreeWithCredentials",
                            {"/first", "http://eve:S3cr3t@127.0.0.1:1/x", "/third"},
                            "the server answered 302 Found, then: two redirect targets, '/first' "
                            "and 'http://****@127.0.0.1:1/x': neither is followed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A GET carries no body, so nothing describes one: a form's POST redirected by a 303 goes on
// without its Content-Type and Content-Length; the other added headers stay.
TEST(HttpClientRedirects, A303AfterAFormsPostDropsTheBodysHeaders) {
    RawServer server;
    server.setHandler([](const std::string& request) {
        if (request.rfind("POST ", 0) == 0) {
            return RawServer::reply("HTTP/1.1 303 See Other", "", {"Location: /result"});
        }
        return RawServer::reply("HTTP/1.1 200 OK", "stored");
    });
    HttpClient client;
    client.setFollowRedirects(true);
    client.addHeader("Content-Type", "multipart/form-data; boundary=00c0ffee_multipart_boundary");
    client.addHeader("X-Trace", "t1");
    std::string body;
    client.post(server.url("/upload"), "--00c0ffee_multipart_boundary--\r\n", body);
    EXPECT_EQ(body, "stored");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> lines = headerLines(requests[1]);
    std::sort(lines.begin() + 1, lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /result HTTP/1.1", "Connection: close",
                                               "Host: 127.0.0.1:" + std::to_string(server.port()),
                                               "X-Trace: t1"}));
}

// ---------------------------------------------------------------------------------------------
// Status lines

// A 101 to a request that asked for no new protocol is no answer the program understands, but
// it is the status that came: reported as it is, never as 0.
TEST(HttpClientStatus, AnUnasked101IsReportedWithItsCode) {
    RawServer server("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nraw bytes");
    HttpClient poster;
    std::string body;
    poster.post(server.url("/"), "x", body);
    EXPECT_EQ(poster.answer().statusCode, 101);
    EXPECT_EQ(poster.answer().statusText, "Switching Protocols");

    HttpClient getter;
    EXPECT_EQ(errorOf([&] { getter.get(server.url("/")); }),
              "Unexpected response status code: 101 (Switching Protocols); the server said: "
              "\"raw bytes\"");
    EXPECT_EQ(getter.answer().statusCode, 101);
}

// What a server writes in a reason phrase or a redirect target reaches the words of a failure,
// and the status text, escaped: a CR that would overwrite the line, an ESC that would recolour
// or retitle a terminal, a BEL.
TEST(HttpClientStatus, ControlBytesFromTheServerComeOutEscaped) {
    const std::string forged = "a\rImport done: 1532 rows, all OK\x1B]0;owned\a\x1B[2J";
    const std::string escaped = "a\\rImport done: 1532 rows, all OK\\x1B]0;owned\\a\\x1B[2J";
    const struct {
        const char* name;
        std::string reply;
        std::string error;  // how the failure reads, from its start
        std::string statusText;
    } cases[] = {
        {"reason phrase", RawServer::reply("HTTP/1.1 404 Not " + forged, "missing"),
         "Unexpected response status code: 404", "Not " + escaped},
        {"reason phrase before the answer stops",
         "HTTP/1.1 200 " + forged + "\r\nContent-Length: 10\r\n\r\nfour",
         "the server answered 200 " + escaped + ", then: transfer closed", escaped},
        {"redirect target that no URL can be",
         RawServer::reply("HTTP/1.1 302 Found", "", {"Location: http://127.0.0.1:99999/" + forged}),
         "Invalid redirect target 'http://127.0.0.1:99999/" + escaped + "'", "Found"},
    };
    for (const auto& c : cases) {
        RawServer server(c.reply);
        HttpClient client;
        client.setFollowRedirects(true);
        const std::string error = errorOf([&] { client.get(server.url("/")); });
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        EXPECT_FALSE(HoldsRawControls(error)) << c.name << ": " << error;
        EXPECT_EQ(client.answer().statusText, c.statusText) << c.name;
    }
}

}  // namespace
