#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrel::http {

// The content codings this build of libcurl decodes, by its names for them: "identity" and its
// alias always, the others as the library was built (zlib, brotli, zstd).
const std::vector<std::string>& DecodableCodings();

// Why an answer in these codings cannot be read, naming the first one this build cannot decode;
// none when it decodes them all.
std::optional<std::string> UndecodableAnswer(const std::vector<std::string>& codings);

}  // namespace tavrel::http
