#include "HopTarget.h"

#include <algorithm>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "AsciiCase.h"
#include "CurlSupport.h"
#include "NextSteps.h"
#include "UrlMasking.h"

namespace tavrel::http {

namespace {

// The host as curl connects to it and matches no_proxy against it: a name with letters beyond
// ASCII in its IDNA form (bücher.example -> xn--bcher-kva.example). Converted here, by Qt, so
// that the route is chosen for the very name curl is given, on every system: the Windows
// libcurl converts none itself. nullopt for a name that has no such form.
std::optional<std::string> AsciiHost(const std::string& host) {
    if (std::all_of(host.begin(), host.end(), [](unsigned char c) { return c < 0x80; })) {
        return host;
    }
    const QByteArray ace = QUrl::toAce(QString::fromStdString(host));
    if (ace.isEmpty()) {
        return std::nullopt;
    }
    return ace.toStdString();
}

}  // namespace

bool Target::sameOrigin(const Target& other) const {
    return AsciiEqualIgnoringCase(scheme, other.scheme) &&
           AsciiEqualIgnoringCase(host, other.host) && port == other.port;
}

Target ParseTarget(const std::string& text, const std::string* base) {
    UrlHandle url(curl_url());
    if (!url) {
        throw HttpError("Out of memory");
    }
    if (base != nullptr && curl_url_set(url.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK) {
        throw HttpError("Invalid URL: " + *base);
    }
    // The same flags curl uses for a Location it follows itself.
    const unsigned flags = base != nullptr
                               ? (CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE)
                               : CURLU_NON_SUPPORT_SCHEME;
    if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags);
        rc != CURLUE_OK) {
        const std::string shown = MaskUrlUserInfo(text);
        const std::string next = base != nullptr ? std::string() : UrlNextStep(shown);
        throw HttpError((base != nullptr ? "Invalid redirect target '" : "Invalid URL '") + shown +
                        "': " + curl_url_strerror(rc) + (next.empty() ? "" : "; " + next));
    }

    Target t;
    t.scheme = AsciiLowered(UrlPart(url.get(), CURLUPART_SCHEME).value_or(""));
    if (t.scheme != "http" && t.scheme != "https") {
        throw HttpError("Unsupported URL scheme '" + t.scheme + "' in " +
                        (base != nullptr ? "redirect target" : "URL") +
                        ": only http and https are allowed");
    }
    const std::string given = UrlPart(url.get(), CURLUPART_HOST).value_or("");
    // curl decodes a host's escapes (%7F) and would then put the raw control byte in the URL
    // it sends and shows: such a name is no host.
    if (std::any_of(given.begin(), given.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
        throw HttpError((base != nullptr ? "Invalid redirect target '" : "Invalid URL '") +
                        MaskUrlUserInfo(text) + "': the host name holds a control character");
    }
    const std::optional<std::string> host = AsciiHost(given);
    if (!host || curl_url_set(url.get(), CURLUPART_HOST, host->c_str(), 0) != CURLUE_OK) {
        throw HttpError((base != nullptr ? "Invalid redirect target '" : "Invalid URL '") +
                        MaskUrlUserInfo(text) + "': the host name has no form in ASCII (IDNA)");
    }
    t.host = *host;
    t.port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    t.user = UrlPart(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    t.password = UrlPart(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    // A fragment never goes on the wire; dropping it keeps later relative resolution clean.
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    t.url = UrlPart(url.get(), CURLUPART_URL).value_or("");
    return t;
}

}  // namespace tavrel::http
