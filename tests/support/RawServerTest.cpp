/*
 * Checks how the raw test server treats connections it cannot serve. A bare TCP client sends
 * requests byte for byte, including malformed ones no HTTP library would produce. Each
 * parameterized case sends a broken request and then a good one to the same server, so it covers
 * both the recorded error and the recovery. The last test leaves an error untaken and expects the
 * server's destructor to report it.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "RawServer.h"
#include "Sockets.h"

using namespace tavrel::test;

namespace {

// Sends request on a fresh connection to the server and returns every byte it answers until it
// closes the connection (or 5 s pass without a byte).
std::string exchange(int port, const std::string& request) {
    sockets::start();
    const sockets::Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == sockets::kInvalid) {
        ADD_FAILURE() << "socket() failed";
        return {};
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "cannot connect to port " << port;
    } else if (sockets::sendSome(s, request.data(), request.size()) !=
               static_cast<long>(request.size())) {
        // The request gets a single send call, so a partial send counts as a failure and is not
        // resumed.
        ADD_FAILURE() << "the request could not be sent whole";
    } else {
        char buffer[4096];
        // The 5 s limit applies to each wait, not to the whole answer, so it starts again after
        // every chunk.
        while (sockets::pollOne(s, 5000) > 0) {
            const long n = sockets::recvSome(s, buffer, sizeof buffer);
            // Zero means an orderly close and a negative value an error; either way the bytes
            // received so far are returned.
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    sockets::close(s);
    return answer;
}

const std::string kGoodRequest = "GET /fine HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kReply = RawServer::reply("HTTP/1.1 200 OK", "served");

struct BrokenConnectionCase {
    const char* name;
    std::string request;
    std::string error;  // part of the recorded error, when the test decides its wording
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the object's raw bytes.
void PrintTo(const BrokenConnectionCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenConnection : public ::testing::TestWithParam<BrokenConnectionCase> {};

// One connection the server cannot serve costs that connection alone: no reply, its error kept
// for the test, and the next connection is served as usual.
TEST_P(BrokenConnection, IsClosedRecordedAndTheServerGoesOn) {
    const BrokenConnectionCase& c = GetParam();
    RawServer server;
    server.setHandler([](const std::string& request) -> std::string {
        if (request.find("/explode") != std::string::npos) {
            throw std::runtime_error("the handler gave up");
        }
        return kReply;
    });

    EXPECT_EQ(exchange(server.port(), c.request), "");
    EXPECT_EQ(exchange(server.port(), kGoodRequest), kReply);

    // Taking the errors also keeps the destructor from reporting them, which would fail this test.
    const auto errors = server.takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(errors[0].rfind("connection 1: ", 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("connection 1: ").size()) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    // The request whose handler throws is well formed, yet it must not be counted either. Stopping
    // here on a mismatch also protects the index below.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0], kGoodRequest);
}

// The case names become test name suffixes, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    RawServer, BrokenConnection,
    ::testing::Values(BrokenConnectionCase{"ContentLengthNotANumber",
                                           "POST / HTTP/1.1\r\nContent-Length: lots\r\n\r\n", ""},
                      BrokenConnectionCase{
                          "ContentLengthOutOfRange",
                          "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", ""},
                      BrokenConnectionCase{"HandlerThrows", "GET /explode HTTP/1.1\r\n\r\n",
                                           "the handler gave up"}),
    [](const auto& info) { return std::string(info.param.name); });

// The inner braces destroy the server while the macro is still intercepting failures; exactly one
// failure containing the given text must occur.
TEST(RawServer, ErrorsNotTakenFailTheTestThatOwnsTheServer) {
    EXPECT_NONFATAL_FAILURE(
        {
            RawServer server;
            exchange(server.port(), "POST / HTTP/1.1\r\nContent-Length: lots\r\n\r\n");
        },
        "connection 1: ");
}

}  // namespace
