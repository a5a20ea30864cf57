#include "ProxyAddress.h"

#include <algorithm>

#include "AsciiCase.h"
#include "CurlSupport.h"

namespace tavrel {

namespace {

using http::UrlHandle;
using http::UrlPart;

// The flags curl reads a proxy setting with.
constexpr unsigned kProxyFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME;

UrlHandle ParseUrl(std::string_view text, unsigned flags) {
    UrlHandle url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

// The port curl takes for a proxy whose setting names none.
std::string DefaultPort(const std::string& scheme) {
    if (scheme == "https") {
        return "443";
    }
    if (scheme == "http" || scheme.rfind("socks", 0) == 0) {
        return "1080";
    }
    return {};
}

}  // namespace

std::optional<ProxyAddress> ReadProxyAddress(std::string_view setting) {
    const UrlHandle url = ParseUrl(setting, kProxyFlags);
    if (!url) {
        return std::nullopt;
    }
    ProxyAddress address;
    address.scheme = AsciiLowered(UrlPart(url.get(), CURLUPART_SCHEME).value_or(""));
    address.host = UrlPart(url.get(), CURLUPART_HOST, CURLU_URLDECODE).value_or("");
    address.port = UrlPart(url.get(), CURLUPART_PORT).value_or(DefaultPort(address.scheme));
    return address;
}

bool IsBlankSetting(std::string_view setting) {
    // The C library's isspace follows the locale; these are the blanks a setting may hold.
    return std::all_of(setting.begin(), setting.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::string ShownProxy(std::string_view setting) {
    const std::optional<ProxyAddress> address = ReadProxyAddress(setting);
    if (!address) {
        return "****";
    }
    std::string shown = address->scheme + "://" + address->host;
    if (!address->port.empty()) {
        shown += ":" + address->port;
    }
    return shown;
}

std::string ShownSettingUrl(std::string_view url) {
    const UrlHandle parsed = ParseUrl(url, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed) {
        return "****";
    }
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS,
                                 CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        curl_url_set(parsed.get(), part, nullptr, 0);
    }
    return UrlPart(parsed.get(), CURLUPART_URL).value_or("****");
}

}  // namespace tavrel
