// The proxy settings as operators and systems write them: no_proxy lists, the proxy variables,
// Windows' proxy lists (the user's, the machine's, a configuration script's answer) and bypass
// lists. Case never counts: a host and its case-changed form get the same decision, and so do
// a list and its case-changed form. A bypass entry with neither port nor scheme matches as a
// plain pattern match written out here; a proxy list gives only URLs made from its entries.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "FuzzSupport.h"
#include "ProxyAddress.h"
#include "ProxyRules.h"

namespace {

using tavrel::fuzz::Printable;

// ASCII letters flipped where the pattern's bits say, so that both cases meet in one text.
std::string ChangeCase(std::string_view text, std::uint64_t pattern) {
    std::string changed(text);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const auto c = static_cast<unsigned char>(changed[i]);
        if (std::isalpha(c) && ((pattern >> (i % 64)) & 1) != 0) {
            changed[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
        }
    }
    return changed;
}

// '*' for any run of characters, anything else for itself whatever its case: the table of
// which pattern prefixes match which text prefixes.
bool Glob(std::string_view pattern, std::string_view text) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    std::vector<std::vector<bool>> match(pattern.size() + 1,
                                         std::vector<bool>(text.size() + 1, false));
    match[0][0] = true;
    for (std::size_t p = 1; p <= pattern.size(); ++p) {
        for (std::size_t t = 0; t <= text.size(); ++t) {
            if (pattern[p - 1] == '*') {
                match[p][t] = match[p - 1][t] || (t > 0 && match[p][t - 1]);
            } else {
                match[p][t] = t > 0 && match[p - 1][t - 1] && same(pattern[p - 1], text[t - 1]);
            }
        }
    }
    return match[pattern.size()][text.size()];
}

std::string_view WithoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

// A part of a proxy setting as libcurl reads it (as it reads a proxy); empty when absent.
std::string SettingPart(const std::string& setting, CURLUPart part) {
    CURLU* url = curl_url();
    std::string text;
    char* value = nullptr;
    if (url != nullptr &&
        curl_url_set(url, CURLUPART_URL, setting.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) == CURLUE_OK &&
        curl_url_get(url, part, &value, 0) == CURLUE_OK) {
        text = value;
    }
    curl_free(value);
    curl_url_cleanup(url);
    return text;
}

// A proxy setting as shown: "****", or an address that reads back with the same scheme and port
// and, read as libcurl reads it, holds no user, password, options, query or fragment, whatever the
// setting had.
void CheckShownProxy(const std::string& setting) {
    const std::string where = "setting " + Printable(setting);
    const std::string shown = tavrel::ShownProxy(setting);
    const auto address = tavrel::ReadProxyAddress(setting);
    if (!address) {
        FUZZ_CHECK(shown == "****", where + " shown as " + Printable(shown));
        return;
    }
    // The host may read back normalised ("1" as 0.0.0.1): the scheme and port stay.
    const auto again = tavrel::ReadProxyAddress(shown);
    FUZZ_CHECK(again && again->scheme == address->scheme && again->port == address->port,
               where + " shown as " + Printable(shown));
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS,
                                 CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        const std::string extra = SettingPart(shown, part);
        FUZZ_CHECK(extra.empty(), where + " shown as " + Printable(shown) + " with " +
                                      Printable(extra) + " beside the address");
    }
    const std::string path = SettingPart(shown, CURLUPART_PATH);
    FUZZ_CHECK(path.empty() || path == "/", where + " shown as " + Printable(shown));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string host = input.ConsumeRandomLengthString(64);
    const std::string list = input.ConsumeRandomLengthString(256);
    const std::string port = input.ConsumeRandomLengthString(8);
    const std::string scheme = input.ConsumeBool() ? "https" : "http";
    const std::uint64_t pattern = input.ConsumeIntegral<std::uint64_t>();
    const std::string where = "host " + Printable(host) + ", list " + Printable(list) + ", port " +
                              Printable(port) + ", " + scheme;

    // no_proxy.
    const bool exempt = tavrel::NoProxyMatches(host, list);
    FUZZ_CHECK(tavrel::NoProxyMatches(ChangeCase(host, pattern), list) == exempt, where);
    FUZZ_CHECK(tavrel::NoProxyMatches(host, ChangeCase(list, ~pattern)) == exempt, where);

    // The variables, looked up as libcurl does: an empty one counts as unset.
    std::map<std::string, std::string> variables;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        if (input.ConsumeBool()) {
            variables[name] = input.ConsumeBool() ? list : host;
        }
    }
    const tavrel::EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end() || it->second.empty()) {
            return std::nullopt;
        }
        return it->second;
    };
    const auto found = tavrel::ProxyFromEnvironment(scheme, host, lookup);
    if (found) {
        FUZZ_CHECK(lookup(found->variable.c_str()).has_value(), where);
        const bool exempted = tavrel::NoProxyVariableExempts(host, lookup);
        FUZZ_CHECK(found->proxy == (exempted ? "" : *lookup(found->variable.c_str())), where);
    }

    // Windows' proxy lists: URLs made from the list's entries only.
    for (const std::string& proxy : tavrel::ProxiesFromWindowsList(list, scheme)) {
        FUZZ_CHECK(proxy.find("://") != std::string::npos, where + ": " + Printable(proxy));
        const std::size_t address = proxy.find("://") + 3;
        FUZZ_CHECK(list.find(proxy) != std::string::npos ||
                       list.find(proxy.substr(address)) != std::string::npos,
                   where + ": " + Printable(proxy));
    }

    CheckShownProxy(list);
    CheckShownProxy(host);

    // Windows' bypass lists.
    const bool bypassed = tavrel::WindowsBypassMatches(list, scheme, host, port);
    FUZZ_CHECK(
        tavrel::WindowsBypassMatches(list, scheme, ChangeCase(host, pattern), port) == bypassed,
        where);
    FUZZ_CHECK(
        tavrel::WindowsBypassMatches(ChangeCase(list, ~pattern), scheme, host, port) == bypassed,
        where);
    const bool plainEntry = !list.empty() &&
                            list.find_first_of(";, \t\r\n:") == std::string::npos &&
                            !Glob("<local>", list);
    if (plainEntry) {
        FUZZ_CHECK(bypassed == (Glob(list, host) || Glob(list, WithoutBrackets(host))), where);
    }
    return 0;
}
