/*
 * Asks libcurl which decoders it was built with and words the refusal for an answer that needs
 * another one. The list is built once and shared by later calls.
 */
#include "ContentCodings.h"

#include <curl/curl.h>

#include "AnswerHeaders.h"

namespace tavrel::http {

namespace {

std::vector<std::string> CodingsOfThisBuild() {
    std::vector<std::string> codings = {"identity", "none"};
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // Without version information no feature bit counts, leaving just the two names that need no
    // decoder.
    const int features = info != nullptr ? info->features : 0;
    if ((features & CURL_VERSION_LIBZ) != 0) {
        codings.insert(codings.end(), {"gzip", "x-gzip", "deflate"});
    }
    if ((features & CURL_VERSION_BROTLI) != 0) {
        codings.emplace_back("br");
    }
#ifdef CURL_VERSION_ZSTD
    // The surrounding #ifdef lets this build with curl headers that do not define the flag.
    if ((features & CURL_VERSION_ZSTD) != 0) {
        codings.emplace_back("zstd");
    }
#endif
    return codings;
}

}  // namespace

const std::vector<std::string>& DecodableCodings() {
    // Initialised on the first call; the language makes that safe when threads arrive together.
    static const std::vector<std::string> codings = CodingsOfThisBuild();
    return codings;
}

std::optional<std::string> UndecodableAnswer(const std::vector<std::string>& codings) {
    const std::optional<std::string> coding = FirstUndecodable(codings, DecodableCodings());
    if (!coding) {
        return std::nullopt;
    }
    return "the answer is in the content coding \"" + *coding +
           "\", which this program cannot decode";
}

}  // namespace tavrel::http
