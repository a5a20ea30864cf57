// The 3 s limit is the connection's alone: the TCP connection to the first hop keeps it, while a
// proxy's answer to CONNECT and the TLS handshake get a limit of their own, long enough for an
// inspecting proxy; a stop still abandons every wait at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "EnvironmentGuard.h"
#include "HttpClient.h"
#include "HttpErrorOf.h"
#include "LoopbackPort.h"
#include "LoopbackProxy.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "StopRequest.h"
#include "SuiteTls.h"
#include "TestPki.h"
#include "TransferStop.h"

using tavrel::HttpClient;
using namespace tavrel::test;
using namespace std::chrono_literals;

namespace {

class ConnectLimits : public SuiteTls {};

// The limits as they are: an inspecting proxy that reaches the server only after 5 s, longer
// than the connection's 3 s, still carries the post.
TEST_F(ConnectLimits, AProxyThatAnswersConnectAfterFiveSecondsCarriesThePost) {
    RecordingServer origin(*identity_);
    origin.setDefaultResponse({200, {}, "stored"});
    LoopbackProxy proxy;
    proxy.delayConnectAnswers(5s);
    NoProxyVariables env;
    env.set("https_proxy", proxy.url());

    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    client.addHeader("Content-Type", "application/json");
    std::string response;
    client.post(origin.url("/import", "localhost"), "{\"a\":1}", response);
    EXPECT_EQ(client.answer().statusCode, 200);
    EXPECT_EQ(response, "stored");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    ASSERT_EQ(origin.requestCount(), 1u);
    EXPECT_EQ(origin.requests()[0].body, "{\"a\":1}");
}

// A first hop whose connection is never made fails once the connection's limit is over, named
// as curl names a connection it could not make; nothing was sent.
TEST_F(ConnectLimits, TheConnectionToTheFirstHopHasThreeSeconds) {
    const UnansweredLoopbackPort unanswered;
    const std::string port = std::to_string(unanswered.port());
    NoProxyVariables env;
    HttpClient direct;
    std::string response;
    EXPECT_EQ(
        errorOf([&] { direct.post("http://127.0.0.1:" + port + "/x", "{}", response); }),
        "Failed to connect to 127.0.0.1 port " + port + " after 3000 ms: Timeout was reached");
    EXPECT_EQ(direct.answer().statusCode, 0);

    // The same for a proxy, with a shorter limit: the proxy, not the server, is the first hop.
    RecordingServer origin;
    env.set("http_proxy", "http://127.0.0.1:" + port);
    HttpClient proxied;
    proxied.setConnectLimitsForTesting(300ms, 30s);
    EXPECT_EQ(errorOf([&] { proxied.get(origin.url("/x")); }),
              "Failed to connect to 127.0.0.1 port " + port +
                  " after 300 ms: Timeout was reached (through the proxy http://127.0.0.1:" + port +
                  ", set by http_proxy); it is the proxy that cannot be reached, not the server: "
                  "start the proxy, or change http_proxy");
    EXPECT_EQ(origin.requestCount(), 0u);
}

// Beyond the connection, a proxy that never answers CONNECT and a server that never finishes
// its handshake fail by the limit of their own, in curl's words. Both limits are shortened here;
// curl's own runs from the start, so the handshake has at least its limit after the connection.
TEST_F(ConnectLimits, TheConnectAnswerAndTheHandshakeHaveALimitOfTheirOwn) {
    NoProxyVariables env;
    {
        RecordingServer origin(*identity_);
        LoopbackProxy silent;
        silent.delayConnectAnswers(60s);
        env.set("https_proxy", silent.url());
        HttpClient client;
        client.setTrustedCaFileForTesting(pki_->caFile().string());
        client.setConnectLimitsForTesting(200ms, 500ms);
        EXPECT_EQ(errorOf([&] { client.get(origin.url("/x", "localhost")); }),
                  "Proxy CONNECT aborted due to timeout (through the proxy " + silent.url() +
                      ", set by https_proxy)");
        EXPECT_EQ(origin.requestCount(), 0u);
        env.unset("https_proxy");
    }
    // A server that takes the connection and never answers the TLS handshake.
    RawServer mute;
    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    client.setConnectLimitsForTesting(200ms, 500ms);
    const std::string message =
        errorOf([&] { client.get("https://127.0.0.1:" + std::to_string(mute.port()) + "/"); });
    // OpenSSL's "SSL connection timeout", Schannel's "SSL/TLS connection timeout".
    EXPECT_NE(message.find("connection timeout"), std::string::npos) << message;
}

// A stop that comes while the proxy holds its answer to CONNECT ends the request: were it not
// abandoned, the tunnel would open a second later and the request succeed.
TEST_F(ConnectLimits, AStopWhileTheProxyHoldsTheConnectAbandonsIt) {
    RecordingServer origin(*identity_);
    LoopbackProxy proxy;
    proxy.delayConnectAnswers(2s, [] { tavrel::RequestStop("SIGTERM"); });
    NoProxyVariables env;
    env.set("https_proxy", proxy.url());
    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    client.setCancelWhen(tavrel::StopOrAbandon({}));
    std::string message;
    try {
        client.get(origin.url("/x", "localhost"));
    } catch (const tavrel::RequestCancelled& cancelled) {
        message = tavrel::StopOf(cancelled).what();
    }
    tavrel::seams::ClearStopRequest();
    EXPECT_EQ(message, "stopped by SIGTERM before the transfer: nothing was sent");
    EXPECT_EQ(origin.requestCount(), 0u);
}

}  // namespace
