#include "CurlSupport.h"
#include "TlsOptions.h"

namespace tavrel::http {

// Schannel checks revocation itself; where the revocation list or responder cannot be reached
// (a locked-down server, a TLS-inspecting proxy) only a certificate known to be revoked fails,
// as other curl-based Windows tools do.
long TlsOptionBits(bool systemStore) {
    long bits = CURLSSLOPT_REVOKE_BEST_EFFORT;
    if (systemStore) {
        bits |= CURLSSLOPT_NATIVE_CA;
    }
    return bits;
}

}  // namespace tavrel::http
