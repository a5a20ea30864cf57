#pragma once

// What the TLS library can say of a certificate that failed beyond curl's own words, and where
// the trusted certificate authorities are: one file per TLS library, chosen in CMake. Only the
// client's own files include this (and so curl's header).

#include <curl/curl.h>

#include <optional>
#include <string>

#include "NextSteps.h"

namespace tavrel::http {

// Watches the certificates a request's handshakes check, and keeps the first that fails, with
// its names and dates, where the TLS library tells them (OpenSSL); elsewhere it keeps nothing.
class CertificateWatch {
  public:
    // Set on the handle before each transfer; the watch must outlive the transfer.
    void install(CURL* h);
    void clear() { problem_.reset(); }
    const std::optional<CertificateProblem>& problem() const { return problem_; }

    // Called by the TLS library's check.
    void record(CertificateProblem problem) {
        if (!problem_) {
            problem_ = std::move(problem);
        }
    }

  private:
    std::optional<CertificateProblem> problem_;
};

// The certificate authorities the handle's requests trust: `caFile` when one is set, else the
// system's.
TrustStore TrustStoreOf(CURL* h, const std::string& caFile);

}  // namespace tavrel::http
