/*
 * Splits a URL or a redirect target into the parts a request needs, using libcurl's URL parser,
 * and tells whether two results share scheme, host and port. User name and password move out of
 * the URL into fields of their own. Text that does not parse, or a scheme other than http and
 * https, ends in HttpError.
 */
#include "HopTarget.h"

#include "CurlSupport.h"
#include "UrlMasking.h"

namespace tavrel::http {

// Ports can be compared as they are because parseTarget fills in the default: an http URL without
// a port and one with :80 both hold 80.
bool Target::sameOrigin(const Target& other) const {
    return iequals(scheme, other.scheme) && iequals(host, other.host) && port == other.port;
}

Target parseTarget(const std::string& text, const std::string* base) {
    UrlHandle url(curl_url());
    if (!url) {
        throw HttpError("Out of memory");
    }
    // The base goes in first so that the next set resolves a relative text against it: with a base
    // path of /a/b, "c" becomes /a/c.
    if (base != nullptr && curl_url_set(url.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK) {
        throw HttpError("Invalid URL: " + *base);
    }
    // The same flags curl uses for a Location it follows itself.
    const unsigned flags = base != nullptr
                               ? (CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE)
                               : CURLU_NON_SUPPORT_SCHEME;
    if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags);
        rc != CURLUE_OK) {
        throw HttpError((base != nullptr ? "Invalid redirect target '" : "Invalid URL '") +
                        MaskUrlUserInfo(text) + "': " + curl_url_strerror(rc));
    }

    Target t;
    t.scheme = urlPart(url.get(), CURLUPART_SCHEME).value_or("");
    std::transform(t.scheme.begin(), t.scheme.end(), t.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t.scheme != "http" && t.scheme != "https") {
        throw HttpError("Unsupported URL scheme '" + t.scheme + "' in " +
                        (base != nullptr ? "redirect target" : "URL") +
                        ": only http and https are allowed");
    }
    t.host = urlPart(url.get(), CURLUPART_HOST).value_or("");
    t.port = urlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    t.user = urlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    t.password = urlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    // Cleared only after both were read above, and before t.url is built, so that the URL kept
    // carries no credentials.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    // A fragment never goes on the wire; dropping it keeps later relative resolution clean.
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    t.url = urlPart(url.get(), CURLUPART_URL).value_or("");
    return t;
}

}  // namespace tavrel::http
