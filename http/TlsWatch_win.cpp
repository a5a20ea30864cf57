// Schannel, the TLS library of libcurl on Windows: curl's words are all it says of a
// certificate that failed.
#include "TlsWatch.h"

namespace tavrel::http {

void CertificateWatch::install(CURL*) {}

TrustStore TrustStoreOf(CURL*, const std::string& caFile) {
    if (!caFile.empty()) {
        return {"the CA file " + caFile, "add it to that file"};
    }
    return {"the Windows certificate store (Trusted Root Certification Authorities)",
            "import it there with certlm.msc, or deploy it by Group Policy"};
}

}  // namespace tavrel::http
