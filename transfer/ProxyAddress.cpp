/*
 * Takes proxy settings apart with curl's URL parser and puts together the forms that may be shown.
 * ShownProxy copies just scheme, host and port out of the parsed setting, while ShownSettingUrl
 * starts from the whole URL and clears the secret parts. Text that cannot be parsed is replaced by
 * a mask in both.
 */
#include "ProxyAddress.h"

#include <algorithm>
#include <cctype>

#include "CurlSupport.h"

namespace tavrel {

namespace {

using http::UrlHandle;
using http::urlPart;

// The flags curl reads a proxy setting with.
constexpr unsigned kProxyFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME;

// Null when the handle cannot be allocated as well as when curl refuses the text. The copy
// supplies the terminating zero a string_view may lack.
UrlHandle parse(std::string_view text, unsigned flags) {
    UrlHandle url(curl_url());
    if (!url ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The port curl takes for a proxy whose setting names none.
std::string defaultPort(const std::string& scheme) {
    if (scheme == "https") {
        return "443";
    }
    // The rfind at position 0 is a prefix test that covers socks4, socks5h and the like.
    if (scheme == "http" || scheme.rfind("socks", 0) == 0) {
        return "1080";
    }
    return {};
}

}  // namespace

std::optional<ProxyAddress> ReadProxyAddress(std::string_view setting) {
    const UrlHandle url = parse(setting, kProxyFlags);
    if (!url) {
        return std::nullopt;
    }
    ProxyAddress address;
    address.scheme = lowerCase(urlPart(url.get(), CURLUPART_SCHEME).value_or(""));
    address.host = urlPart(url.get(), CURLUPART_HOST, CURLU_URLDECODE).value_or("");
    // "user:secret@proxy" has no port of its own and gives http, proxy and 1080.
    address.port = urlPart(url.get(), CURLUPART_PORT).value_or(defaultPort(address.scheme));
    return address;
}

bool IsBlankSetting(std::string_view setting) {
    // An empty setting counts as blank too, because all_of holds for an empty range.
    return std::all_of(setting.begin(), setting.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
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
    // Without CURLU_GUESS_SCHEME a text that has no scheme is refused, and so shown as "****".
    const UrlHandle parsed = parse(url, CURLU_NON_SUPPORT_SCHEME);
    if (!parsed) {
        return "****";
    }
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS,
                                 CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        // A null value removes the part from the handle, so the URL read back below is assembled
        // without it.
        curl_url_set(parsed.get(), part, nullptr, 0);
    }
    return urlPart(parsed.get(), CURLUPART_URL).value_or("****");
}

}  // namespace tavrel
