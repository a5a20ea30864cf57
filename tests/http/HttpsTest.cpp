/*
 * Sends HttpClient requests over TLS to a local RecordingServer and checks which certificates the
 * client accepts and what its errors say. The fixture holds a CA and a server certificate; a test
 * starts a server with that certificate or issues another, then gives the client a CA file before
 * its first request. Refusals are checked from both ends: the client has to throw, and the
 * server's request count has to stay at zero, so the failure came before a request was recorded.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "RecordingServer.h"
#include "TestPki.h"
#include "Wine.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace tavrel::test;

namespace {

// One CA and one server certificate for the whole suite: creating them is the slow part.
class HttpsTest : public ::testing::Test {
  protected:
    // GoogleTest runs this once per suite, and TrustedHost inherits it, so the parameterised suite
    // and HttpsTest each build their own pair, one after the other. The second run overwrites
    // pointers whose objects TearDownTestSuite has already deleted.
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        identity_ = new TlsIdentity(pki_->issueServerCertificate("DNS:localhost,IP:127.0.0.1"));
    }
    static void TearDownTestSuite() {
        delete identity_;
        delete pki_;
    }

    // Pointers, so that nothing is created during static initialisation; they are valid only
    // between SetUpTestSuite and TearDownTestSuite.
    static TestPki* pki_;
    static TlsIdentity* identity_;
};

TestPki* HttpsTest::pki_ = nullptr;
TlsIdentity* HttpsTest::identity_ = nullptr;

// A host name and an IP address, each listed in the server certificate.
struct TrustedHostCase {
    // Becomes the end of the test's name, so it has to be unique and made of characters GoogleTest
    // allows there.
    const char* name;
    std::string host;
    std::string expectedSni;  // SNI carries host names only, never IP addresses
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TrustedHostCase.
void PrintTo(const TrustedHostCase& c, std::ostream* os) {
    *os << c.name;
}

class TrustedHost : public HttpsTest, public ::testing::WithParamInterface<TrustedHostCase> {};

TEST_P(TrustedHost, TrustedCaAndMatchingNameSucceed) {
    const TrustedHostCase& c = GetParam();
#ifdef _WIN32
    // Only the address case is skipped; the "localhost" case still runs on Windows.
    if (c.host == "127.0.0.1") {
        GTEST_SKIP() << "curl 7.88.1 over Schannel matches a chain checked against a CA file "
                        "with the certificate's DNS names only, never its IP addresses, so an "
                        "address cannot pass through the test CA file on Windows";
    }
#endif
    RecordingServer server(*identity_);
    // Registered by path alone, while the request adds "?q=1": the query must not hinder the
    // match, yet must show up in the recorded target.
    server.setResponse("/secure", {201, {}, "over tls", "text/plain"});
    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    std::string response;
    client.post(server.url("/secure?q=1", c.host), "data", response);
    EXPECT_EQ(response, "over tls");
    EXPECT_EQ(client.answer().statusCode, 201);
    EXPECT_EQ(client.answer().statusText, "Created");

    const auto requests = server.requests();
    // ASSERT rather than EXPECT, because requests[0] below must not be read from an empty vector.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/secure?q=1");
    EXPECT_EQ(requests[0].body, "data");
    EXPECT_EQ(requests[0].tlsServerName, c.expectedSni);
}

INSTANTIATE_TEST_SUITE_P(Https, TrustedHost,
                         ::testing::Values(TrustedHostCase{"HostName", "localhost", "localhost"},
                                           TrustedHostCase{"IpAddress", "127.0.0.1", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpsTest, UnknownCaFails) {
    RecordingServer server(*identity_);
    // The certificate does list localhost, so the issuer is the only thing wrong with it here.
    TestPki otherCa("Some Other CA");
    HttpClient client;
    client.setTrustedCaFileForTesting(otherCa.caFile().string());
    EXPECT_THROW(client.get(server.url("/", "localhost")), HttpError);
    // No HTTP response arrived, so there is no status to report.
    EXPECT_EQ(client.answer().statusCode, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpsTest, SystemStoreDoesNotKnowTheTestCa) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Wine's Schannel does not check server certificates itself, so under "
                        "Wine the Windows certificate store never rejects one";
    }
    RecordingServer server(*identity_);
    // Without the seam only the system store counts, which does not know the test CA either.
    HttpClient systemStore;
    EXPECT_THROW(systemStore.get(server.url("/", "localhost")), HttpError);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpsTest, WrongHostNameFails) {
    // Issued by the CA the client trusts, which leaves the name as the only mismatch.
    const TlsIdentity other = pki_->issueServerCertificate("DNS:otherhost");
    RecordingServer server(other);
    HttpClient client;
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    // Stays empty if get() does not throw, and the search below then fails as well.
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
    // Both servers have to be running by now, since the Location header needs the address of the
    // second one.
    good.setResponse("/start", {302, {{"Location", bad.url("/next")}}, "", "text/plain"});
    HttpClient client;
    client.setFollowRedirects(true);
    client.setTrustedCaFileForTesting(pki_->caFile().string());
    EXPECT_THROW(client.get(good.url("/start", "localhost")), HttpError);
    // One request here proves that the first hop passed verification, so the exception comes from
    // the second hop, whose certificate names only otherhost.
    EXPECT_EQ(good.requestCount(), 1u);
    EXPECT_EQ(bad.requestCount(), 0u);
}

// What a handshake that failed is followed by, after curl's words: whose certificate, since when
// or by whom it was issued, and where the trusted CAs are; https to a port that speaks plain
// HTTP is named as such. Nothing reaches the server in any of them.
TEST_F(HttpsTest, AFailedHandshakeSaysWhoseCertificateAndWhatToDo) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Schannel says nothing of a certificate beyond curl's words, and under "
                        "Wine it does not check server certificates itself";
    }
    // Signed by the trusted CA and valid for the address, so only its dates can fail; the foreign
    // certificate below differs in its issuer instead.
    const TlsIdentity expired =
        pki_->issueServerCertificate("IP:127.0.0.1", TestPki::Validity::Expired);
    TestPki otherCa("Somebody Else's CA");
    const TlsIdentity foreign = otherCa.issueServerCertificate("IP:127.0.0.1");
    RecordingServer expiredServer(expired);
    RecordingServer foreignServer(foreign);
    // Has no TLS identity, so its case builds the https URL by hand from the port.
    RecordingServer plainServer;
    const std::string caFile = pki_->caFile().string();
    const struct {
        // Labels the case in failure output. The words are fragments searched for one by one,
        // which lets the expired case leave out the date beyond its leading "20".
        const char* name;
        std::string url;
        std::vector<std::string> words;
    } cases[] = {
        {"expired",
         expiredServer.url("/"),
         {"certificate has expired",
          "; the certificate of 127.0.0.1 (\"CN=tavrel test server\") expired on 20",
          " UTC: the server's administrator must renew it"}},
        {"issued by a CA nobody here trusts",
         foreignServer.url("/"),
         {"; the certificate of 127.0.0.1 (\"CN=tavrel test server\") was issued by \"CN=Somebody "
          "Else's CA\", which the CA file " +
          caFile + " does not hold: if it is one you trust, add its CA certificate there"}},
        {"https to a port that speaks plain HTTP",
         "https://127.0.0.1:" + std::to_string(plainServer.port()) + "/",
         {"; the server at 127.0.0.1 port " + std::to_string(plainServer.port()) +
          " answered without TLS: that port speaks plain HTTP (write http:// instead of "
          "https://), or the URL names the wrong port"}},
    };
    for (const auto& c : cases) {
        // A fresh client per case, so the message and answer() can only come from this request.
        HttpClient client;
        client.setTrustedCaFileForTesting(caFile);
        std::string message;
        try {
            client.get(c.url);
        } catch (const HttpError& e) {
            message = e.what();
        }
        for (const std::string& words : c.words) {
            EXPECT_NE(message.find(words), std::string::npos) << c.name << ": " << message;
        }
        // The client's own account has to agree with the servers' counts below: nothing was sent.
        EXPECT_EQ(client.answer().sent.stage, tavrel::SentSoFar::Stage::Nothing) << c.name;
    }
    // Counts cannot be negative, so a sum of zero means that each server saw none.
    EXPECT_EQ(
        expiredServer.requestCount() + foreignServer.requestCount() + plainServer.requestCount(),
        0u);
}

}  // namespace
