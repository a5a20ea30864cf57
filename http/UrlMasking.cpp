#include "UrlMasking.h"

#include "CurlSupport.h"

namespace tavrel {
namespace {

// A scheme's letters are ASCII ones, whatever the locale (isalpha takes 0xE9 for a letter in a
// Latin-1 locale, and the mask would then start where curl's user info does not).
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeCharacter(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool HasPart(CURLU* url, CURLUPart part) {
    return !http::UrlPart(url, part).value_or("").empty();
}

// Where the user info would start: after the scheme's colon and any slashes. 0 when the text
// has no scheme. In a URL the client parsed, only '/' is a slash: a '\\' there opens the user
// info, and is masked with it; in other text a '\\' may stand for a slash.
std::size_t UserInfoStart(std::string_view text, std::size_t limit, bool backslashIsSlash) {
    std::size_t start = 0;
    if (!text.empty() && IsAsciiLetter(text[0])) {
        std::size_t i = 1;
        while (i < limit && IsSchemeCharacter(text[i])) {
            ++i;
        }
        if (i < limit && text[i] == ':') {
            start = i + 1;
        }
    }
    while (start < limit && (text[start] == '/' || (backslashIsSlash && text[start] == '\\'))) {
        ++start;
    }
    return start;
}

std::optional<UserInfoSpan> Between(std::size_t start, std::size_t at) {
    if (start >= at) {
        return std::nullopt;
    }
    return UserInfoSpan{start, at - start};
}

// A text that is no URL is not parsed further: everything up to the last "@" goes, so no
// guess about where its user info ends can leak a part of it.
std::optional<UserInfoSpan> UnparsedSpan(std::string_view text) {
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return Between(UserInfoStart(text, at, true), at);
}

}  // namespace

std::optional<UserInfoSpan> FindUserInfo(std::string_view url) {
    const std::string text(url);
    const http::UrlHandle parsed(curl_url());
    // The flags the client parses a URL with, so that what it would send is what is masked.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(),
                                CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return UnparsedSpan(text);
    }
    if (!HasPart(parsed.get(), CURLUPART_USER) && !HasPart(parsed.get(), CURLUPART_PASSWORD) &&
        !HasPart(parsed.get(), CURLUPART_OPTIONS)) {
        return std::nullopt;
    }
    // The client ends the user info at the first "@" of the authority; an authority that ends
    // before it means the text reads otherwise than assumed, and then everything to the last
    // "@" is masked.
    const std::size_t at = text.find('@');
    const std::size_t start = at == std::string::npos ? 0 : UserInfoStart(text, at, false);
    if (at == std::string::npos || text.find_first_of("/?#", start) < at) {
        return UnparsedSpan(text);
    }
    return Between(start, at);
}

std::string MaskUrlUserInfo(std::string_view url) {
    const std::optional<UserInfoSpan> span = FindUserInfo(url);
    if (!span) {
        return std::string(url);
    }
    return std::string(url.substr(0, span->start)) + "****" +
           std::string(url.substr(span->start + span->length));
}

}  // namespace tavrel
