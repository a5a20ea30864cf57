// Here the TLS library's own checks stand as curl sets them: no option bit is needed.
#include "TlsOptions.h"

namespace tavrel::http {

long TlsOptionBits(bool) {
    return 0;
}

}  // namespace tavrel::http
