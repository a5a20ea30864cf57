#include "TlsOptions.h"

#include <string>
#include <utility>
#include <vector>

#include "CurlSupport.h"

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
    long bits = http::TlsOptionBits(systemStore);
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
