#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tavrel::test {

// PEM files of a server certificate and its private key.
struct TlsIdentity {
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

// A throw-away certificate authority made at run time in a fresh temporary folder, removed
// again by the destructor. Keys are EC P-256 so that creating one costs milliseconds (RSA on
// Windows, see TestPki.cpp).
class TestPki {
  public:
    explicit TestPki(const std::string& caName = "Tavrel Test CA");
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // PEM file holding the CA certificate, to be trusted by a client.
    const std::filesystem::path& caFile() const;

    // When an issued certificate is valid: from an hour ago for a week, or for a day that
    // ended an hour ago.
    enum class Validity { Current, Expired };

    // Issues a server certificate signed by this CA. subjectAltNames uses OpenSSL's syntax,
    // e.g. "DNS:localhost,IP:127.0.0.1".
    TlsIdentity issueServerCertificate(const std::string& subjectAltNames,
                                       Validity validity = Validity::Current);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::test
