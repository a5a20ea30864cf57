#include <gtest/gtest.h>

#include <string>

#include "HttpClient.h"
#include "RecordingServer.h"
#include "TestPki.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace tavrel::test;

namespace {

// One CA and one server certificate for the whole suite: creating them is the slow part.
class HttpsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        identity_ = new TlsIdentity(pki_->issueServerCertificate("DNS:localhost,IP:127.0.0.1"));
    }
    static void TearDownTestSuite() {
        delete identity_;
        delete pki_;
    }

    static TestPki* pki_;
    static TlsIdentity* identity_;
};

TestPki* HttpsTest::pki_ = nullptr;
TlsIdentity* HttpsTest::identity_ = nullptr;

TEST_F(HttpsTest, TrustedCaAndMatchingNameSucceed) {
    RecordingServer server(*identity_);
    server.setResponse("/secure", {201, {}, "over tls", "text/plain"});
    for (const char* host : {"localhost", "127.0.0.1"}) {
        HttpClient client;
        client.setTrustedCaFileForTesting(pki_->caFile().string());
        std::string response;
        client.post(server.url("/secure?q=1", host), "data", response);
        EXPECT_EQ(response, "over tls") << host;
        EXPECT_EQ(client.statusCode(), 201) << host;
        EXPECT_EQ(client.statusText(), "Created") << host;
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/secure?q=1");
    EXPECT_EQ(requests[0].body, "data");
    // SNI carries host names only, never IP addresses.
    EXPECT_EQ(requests[0].tlsServerName, "localhost");
    EXPECT_EQ(requests[1].tlsServerName, "");
}

TEST_F(HttpsTest, UnknownCaFails) {
    RecordingServer server(*identity_);
    TestPki otherCa("Some Other CA");
    HttpClient client;
    client.setTrustedCaFileForTesting(otherCa.caFile().string());
    const std::string url = server.url("/", "localhost");
    EXPECT_THROW(client.get(url), HttpError);
    EXPECT_EQ(client.statusCode(), 0);

    // Without the seam only the system store counts, which does not know the test CA either.
    HttpClient systemStore;
    EXPECT_THROW(systemStore.get(url), HttpError);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpsTest, WrongHostNameFails) {
    const TlsIdentity other = pki_->issueServerCertificate("DNS:otherhost");
    RecordingServer server(other);
    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    std::string message;
    try {
        client.get(server.url("/"));
    } catch (const HttpError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpsTest, RedirectFromHttpsToHttpsKeepsVerifying) {
    RecordingServer good(*identity_);
    const TlsIdentity other = pki_->issueServerCertificate("DNS:otherhost");
    RecordingServer bad(other);
    good.setResponse("/start", {302, {{"Location", bad.url("/next")}}, "", "text/plain"});
    HttpClient client;
    client.setFollowRedirects(true);
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    EXPECT_THROW(client.get(good.url("/start", "localhost")), HttpError);
    EXPECT_EQ(good.requestCount(), 1u);
    EXPECT_EQ(bad.requestCount(), 0u);
}

}  // namespace
