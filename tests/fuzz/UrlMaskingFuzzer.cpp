// The URL as it may be shown, from any text an operator may type, with and without a scheme:
// where the client reads user info, the masked URL holds none but "****" and reads the same
// otherwise (scheme, host, port, path, query and fragment); where the client reads none, the
// text stays as it is; where it reads no URL at all, nothing before the last "@" is left but
// the scheme and "****". The hop target the client makes of it never carries the user info in
// its URL, and names the same host as the masked URL's target.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ControlEscape.h"
#include "FuzzSupport.h"
#include "HopTarget.h"
#include "HttpClient.h"
#include "NextSteps.h"
#include "UrlMasking.h"

namespace {

using tavrel::fuzz::Printable;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Parsed {
    std::array<std::optional<std::string>, 10> parts;
    const std::optional<std::string>& part(CURLUPart which) const { return parts[which]; }
};

// The text as the client reads it (the flags UrlMasking and the client use); nullopt when the
// client reads no URL in it.
std::optional<Parsed> Parse(const std::string& text) {
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    Parsed parsed;
    for (const CURLUPart part :
         {CURLUPART_SCHEME, CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_HOST,
          CURLUPART_PORT, CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        char* raw = nullptr;
        if (curl_url_get(url.get(), part, &raw, 0) == CURLUE_OK && raw != nullptr) {
            parsed.parts[part] = raw;
        }
        curl_free(raw);
    }
    return parsed;
}

bool HasUserInfo(const Parsed& url) {
    auto present = [&](CURLUPart part) { return url.part(part) && !url.part(part)->empty(); };
    return present(CURLUPART_USER) || present(CURLUPART_PASSWORD) || present(CURLUPART_OPTIONS);
}

// The masking of a text read as no URL: all up to its last "@" but the scheme is "****".
// One "@" at most is left, right after "****", and all that followed it stays.
bool MaskedToTheLastAt(const std::string& text, const std::string& masked) {
    const std::size_t lastAt = text.rfind('@');
    if (lastAt == std::string::npos) {
        return masked == text;
    }
    const std::string_view tail = std::string_view(text).substr(lastAt);
    const std::string_view before = std::string_view(masked).substr(0, masked.size() - tail.size());
    return std::count(masked.begin(), masked.end(), '@') == 1 &&
           std::string_view(masked).ends_with(tail) && (masked == text || before.ends_with("****"));
}

void CheckMasking(const std::string& text) {
    const std::string masked = tavrel::MaskUrlUserInfo(text);
    const std::string where = Printable(text) + " masked as " + Printable(masked);
    const std::optional<Parsed> original = Parse(text);
    if (!original) {
        FUZZ_CHECK(MaskedToTheLastAt(text, masked), where);
        return;
    }
    if (!HasUserInfo(*original)) {
        FUZZ_CHECK(masked == text, where);
        return;
    }
    // Read as a URL with user info: the same URL with "****" for it. Where the masking does not
    // follow the client's reading (a scheme the client takes and never sends, as "-tp"), it
    // masks as for no URL, which hides more, never less.
    const std::optional<Parsed> shown = Parse(masked);
    if (!shown) {
        FUZZ_CHECK(MaskedToTheLastAt(text, masked), where + ": the client reads no URL in it");
        return;
    }
    FUZZ_CHECK(shown->part(CURLUPART_USER) == "****" && !shown->part(CURLUPART_PASSWORD) &&
                   !shown->part(CURLUPART_OPTIONS),
               where);
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT, CURLUPART_PATH,
                                 CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        FUZZ_CHECK(shown->part(part) == original->part(part),
                   where + ": part " + std::to_string(part) + " differs");
    }
}

void CheckTarget(const std::string& text) {
    const std::string masked = tavrel::MaskUrlUserInfo(text);
    const std::string where = Printable(text);
    std::optional<tavrel::http::Target> target;
    try {
        target = tavrel::http::ParseTarget(text, nullptr);
    } catch (const tavrel::HttpError& refused) {
        // A refusal names the URL masked, never as given.
        std::string words = refused.what();
        for (std::size_t at = words.find(masked); !masked.empty() && at != std::string::npos;
             at = words.find(masked, at)) {
            words.erase(at, masked.size());
        }
        FUZZ_CHECK(masked == text || words.find(text) == std::string::npos,
                   where + " refused as " + Printable(refused.what()));
        return;
    }
    FUZZ_CHECK(target->scheme == "http" || target->scheme == "https", where);
    const std::optional<Parsed> sent = Parse(target->url);
    FUZZ_CHECK(sent && !HasUserInfo(*sent), where + ": the URL sent is " + Printable(target->url));
    if (masked == text) {
        return;
    }
    try {
        const tavrel::http::Target shown = tavrel::http::ParseTarget(masked, nullptr);
        FUZZ_CHECK(shown.host == target->host && shown.port == target->port &&
                       shown.scheme == target->scheme,
                   where + ": the masked URL names " + Printable(shown.host));
    } catch (const tavrel::HttpError& refused) {
        tavrel::fuzz::Fail("the masked URL names the same host", where + ": " + refused.what());
    }
}

// Characters as a person reads them, the rule written out plainly: a whole UTF-8 sequence is
// one, and so is every byte that is not part of one (shown as its escape).
std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (lead >= 0xC0 && lead <= 0xF7) {
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            for (std::size_t k = 1; k < length; ++k) {
                if (i + k >= text.size() ||
                    (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                    length = 1;
                    break;
                }
            }
        }
        i += length;
    }
    return count;
}

// What to change in a URL as shown: never a raw control byte, and a position within the URL.
void CheckNextStep(const std::string& text) {
    const std::string shown = tavrel::MaskUrlUserInfo(text);
    const std::string next = tavrel::UrlNextStep(shown);
    const std::string where = Printable(shown) + " gave " + Printable(next);
    FUZZ_CHECK(tavrel::EscapeControls(next) == next, where);
    if (next.rfind("character ", 0) == 0) {
        const std::size_t position = std::stoul(next.substr(10));
        FUZZ_CHECK(position >= 1 && position <= Characters(shown), where);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // URLs come from the command line and the environment: C strings, which end at a NUL.
    std::string text(tavrel::fuzz::AsText(data, size));
    text.resize(std::min(text.size(), text.find('\0')));
    for (const std::string& url : {text, "https://" + text}) {
        CheckMasking(url);
        CheckTarget(url);
        CheckNextStep(url);
    }
    return 0;
}
