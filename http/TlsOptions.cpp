#include "TlsOptions.h"

#include <string>
#include <utility>
#include <vector>

#include "CurlSupport.h"

namespace tavrel::http {

// The TLS options of every request. On Windows, Schannel checks revocation itself; where the
// revocation list or responder cannot be reached (a locked-down server, a TLS-inspecting
// proxy) only a certificate known to be revoked fails, as other curl-based Windows tools do.
long tlsOptionBits(bool systemStore) {
    long bits = 0;
#ifdef _WIN32
    bits |= CURLSSLOPT_REVOKE_BEST_EFFORT;
    if (systemStore) {
        bits |= CURLSSLOPT_NATIVE_CA;
    }
#else
    (void)systemStore;
#endif
    return bits;
}

}  // namespace tavrel::http

namespace tavrel {

std::vector<std::string> HttpClient::tlsOptionNames(bool systemStore) {
    static constexpr std::pair<long, const char*> kKnown[] = {
        {CURLSSLOPT_ALLOW_BEAST, "ALLOW_BEAST"},
        {CURLSSLOPT_NO_REVOKE, "NO_REVOKE"},
        {CURLSSLOPT_NO_PARTIALCHAIN, "NO_PARTIALCHAIN"},
        {CURLSSLOPT_REVOKE_BEST_EFFORT, "REVOKE_BEST_EFFORT"},
        {CURLSSLOPT_NATIVE_CA, "NATIVE_CA"},
        {CURLSSLOPT_AUTO_CLIENT_CERT, "AUTO_CLIENT_CERT"},
    };
    long bits = http::tlsOptionBits(systemStore);
    std::vector<std::string> names;
    for (const auto& [bit, name] : kKnown) {
        if ((bits & bit) != 0) {
            names.emplace_back(name);
            bits &= ~bit;
        }
    }
    if (bits != 0) {
        names.push_back("other bits " + std::to_string(bits));
    }
    return names;
}

}  // namespace tavrel
