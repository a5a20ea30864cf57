#pragma once

// The TLS options every request sets on this platform.

namespace tavrel::http {

// CURLSSLOPT_ bits for CURLOPT_SSL_OPTIONS; systemStore: no test CA file is set.
long TlsOptionBits(bool systemStore);

}  // namespace tavrel::http
