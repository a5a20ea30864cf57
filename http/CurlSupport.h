#pragma once

// libcurl's handles owned by RAII objects and the small checked calls every piece of the HTTP
// client uses. Only the client's own files include this (and so curl's header).

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HttpClient.h"

namespace tavrel::http {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

inline std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    CurlString owned(raw);
    return std::string(owned.get());
}

template <typename T>
void SetOption(CURL* h, CURLoption option, T value) {
    if (const CURLcode rc = curl_easy_setopt(h, option, value); rc != CURLE_OK) {
        throw HttpError(std::string("Could not configure the request: ") + curl_easy_strerror(rc));
    }
}

}  // namespace tavrel::http
