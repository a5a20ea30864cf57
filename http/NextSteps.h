#pragma once

// The words a failure adds after the client's own, so that whoever reads them at night knows
// what went wrong and what to do about it. Plain values in, text out: the client fills them in
// from what libcurl and the TLS library said, and the tests and the operations guide's table
// from examples.

#include <cstdint>
#include <string>
#include <string_view>

#include "HttpAnswer.h"

namespace tavrel {

// An answer as a one-line text quotes it: its first line (a line ends at CR, LF or "<br>"), at
// most 200 characters, cut between two characters, control bytes escaped, in double quotes, and
// " [...]" after it when the answer goes on. Empty for an answer with nothing but blanks.
std::string AnswerExcerpt(std::string_view answer);

// What to change in a URL that could not be read: a missing scheme, a blank, a port that is no
// number up to 65535, with the character's position in the URL as shown (from 1). Empty when
// none of these is at fault.
std::string UrlNextStep(std::string_view shownUrl);

// https to a port that answered without TLS.
std::string PlainHttpPortNextStep(std::string_view host, std::string_view port);

// A certificate the TLS library could not verify, as it described it.
struct CertificateProblem {
    enum class Kind { Expired, NotYetValid, UnknownIssuer, SelfSigned, Other };
    Kind kind = Kind::Other;
    int depth = 0;          // 0: the server's own certificate; 1 and up: one of its issuers'
    std::string subject;    // "CN=tavrel test server"
    std::string issuer;     // "CN=Tavrel Test CA"
    std::string notBefore;  // "2026-12-27 21:00:00 UTC"
    std::string notAfter;
};

// Where the trusted certificate authorities are, and how one is added there on this system.
struct TrustStore {
    std::string name;    // "the CA file /etc/ssl/certs/ca-certificates.crt"
    std::string adding;  // "copy it to /usr/local/share/ca-certificates/ and run ..."
};

std::string CertificateNextStep(const CertificateProblem& problem, std::string_view host,
                                const TrustStore& store);
// A certificate the system's words alone describe: no details came from the TLS library.
std::string UnverifiedCertificateNextStep(std::string_view host, const TrustStore& store);
std::string HostNameMismatchNextStep(std::string_view host);

// A proxy nothing reached (the words before name it), with what chose it ("http_proxy", "the
// system's proxy settings").
std::string UnreachableProxyNextStep(std::string_view chosenBy);
// A proxy setting curl cannot use (an unknown scheme, blanks in it, a blank setting).
std::string UnusableProxyNextStep(std::string_view chosenBy);
// A proxy that asks for credentials (407).
std::string ProxyCredentialsNextStep(std::string_view chosenBy);

// Memory too short to hold `bytes` at once.
std::string MemoryNextStep(std::uint64_t bytes);

// After "Unexpected response status code: 503": the reason phrase, the way the request went
// (`route`, " (through the proxy ...)"), what the answer says (its first line, see
// AnswerExcerpt) and when the server asks to be tried again (Retry-After). `party`: who
// answered.
std::string StatusDetails(std::string_view reason, std::string_view route, Party party,
                          std::string_view answer, std::string_view retryAfter);

// "it asks to be tried again after 120 seconds", from a Retry-After header's value (seconds or
// a date, shown as given); empty for none.
std::string RetryAfterWords(std::string_view retryAfter);

}  // namespace tavrel
