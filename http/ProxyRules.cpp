#include "ProxyRules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "AsciiCase.h"
#include "NumericAddress.h"

namespace tavrel {

namespace {

// Splits on any of the separators, dropping empty pieces.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, pos), text.size());
        if (end > pos) {
            parts.push_back(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

std::string_view WithoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

using Address = std::array<std::uint8_t, 16>;

// A numeric address as the network bytes: 4 for IPv4, 16 for IPv6, 0 for a host name.
std::size_t ParseAddress(std::string_view text, Address& out) {
    const std::string s(text);
    if (s.find(':') != std::string::npos) {
        return ReadIpv6Address(s, out) ? 16 : 0;
    }
    // Four decimal parts without leading zeros, as inet_pton reads IPv4.
    const std::vector<std::string_view> parts = Split(text, ".");
    if (parts.size() != 4 || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return 0;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view p = parts[i];
        if (p.empty() || p.size() > 3 || (p.size() > 1 && p[0] == '0') ||
            !std::all_of(p.begin(), p.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return 0;
        }
        const int value = std::atoi(std::string(p).c_str());
        if (value > 255) {
            return 0;
        }
        out[i] = static_cast<std::uint8_t>(value);
    }
    return 4;
}

// The first bits of both addresses agree; no bits (or all of them) means the whole address.
bool SameNetwork(const Address& a, const Address& b, std::size_t size, unsigned bits) {
    const unsigned total = static_cast<unsigned>(size * 8);
    if (bits == 0) {
        bits = total;
    }
    if (bits > total) {
        return false;
    }
    const std::size_t whole = bits / 8;
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(whole), b.begin())) {
        return false;
    }
    const unsigned rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

bool NoProxyEntryMatches(std::string_view host, std::size_t hostKind, const Address& hostAddress,
                         std::string_view entry) {
    if (hostKind != 0) {
        unsigned bits = 0;
        const std::size_t slash = entry.find('/');
        if (slash != std::string_view::npos) {
            bits = static_cast<unsigned>(std::atoi(std::string(entry.substr(slash + 1)).c_str()));
            entry = entry.substr(0, slash);
        }
        Address network{};
        return ParseAddress(WithoutBrackets(entry), network) == hostKind &&
               SameNetwork(hostAddress, network, hostKind, bits);
    }
    if (!entry.empty() && entry.back() == '.') {
        entry.remove_suffix(1);
    }
    if (!entry.empty() && entry.front() == '.') {
        entry.remove_prefix(1);
    }
    if (entry.empty()) {
        return false;
    }
    if (entry.size() == host.size()) {
        return AsciiEqualIgnoringCase(entry, host);
    }
    return entry.size() < host.size() && host[host.size() - entry.size() - 1] == '.' &&
           AsciiEqualIgnoringCase(entry, host.substr(host.size() - entry.size()));
}

// Glob match where '*' stands for any run of characters; case does not count.
bool WildcardMatches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string ProxyUrl(std::string_view entry, std::string_view defaultScheme) {
    if (entry.find("://") != std::string_view::npos) {
        return std::string(entry);
    }
    return std::string(defaultScheme) + "://" + std::string(entry);
}

}  // namespace

std::optional<EnvironmentProxy> ProxyFromEnvironment(std::string_view scheme, std::string_view host,
                                                     const EnvironmentLookup& lookup) {
    std::vector<const char*> names;
    if (scheme == "https") {
        names = {"https_proxy", "HTTPS_PROXY"};
    } else {
        names = {"http_proxy"};
    }
    names.push_back("all_proxy");
    names.push_back("ALL_PROXY");

    for (const char* name : names) {
        std::optional<std::string> value = lookup(name);
        if (!value) {
            continue;
        }
        EnvironmentProxy found{name, std::move(*value)};
        if (NoProxyVariableExempts(host, lookup)) {
            found.proxy.clear();
        }
        return found;
    }
    return std::nullopt;
}

bool NoProxyVariableExempts(std::string_view host, const EnvironmentLookup& lookup) {
    std::optional<std::string> noProxy = lookup("no_proxy");
    if (!noProxy) {
        noProxy = lookup("NO_PROXY");
    }
    return noProxy && NoProxyMatches(host, *noProxy);
}

bool NoProxyMatches(std::string_view host, std::string_view noProxy) {
    host = WithoutBrackets(host);
    if (host.empty() || noProxy.empty()) {
        return false;
    }
    if (noProxy == "*") {
        return true;
    }
    Address hostAddress{};
    const std::size_t hostKind = ParseAddress(host, hostAddress);
    if (hostKind == 0 && host.back() == '.') {
        host.remove_suffix(1);
    }
    for (std::string_view entry : Split(noProxy, ", \t")) {
        if (NoProxyEntryMatches(host, hostKind, hostAddress, entry)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ProxiesFromWindowsList(std::string_view list, std::string_view scheme) {
    std::vector<std::string> general;
    std::vector<std::string> own;
    std::vector<std::string> socks;
    for (std::string_view entry : Split(list, "; \t\r\n")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            general.push_back(ProxyUrl(entry, "http"));
            continue;
        }
        const std::string_view name = entry.substr(0, equals);
        const std::string_view address = entry.substr(equals + 1);
        if (address.empty()) {
            continue;
        }
        if (AsciiEqualIgnoringCase(name, scheme)) {
            own.push_back(ProxyUrl(address, "http"));
        } else if (AsciiEqualIgnoringCase(name, "socks")) {
            // Windows speaks SOCKS version 4 to a proxy named this way.
            socks.push_back(ProxyUrl(address, "socks4"));
        }
    }
    if (!own.empty()) {
        return own;
    }
    return !general.empty() ? general : socks;
}

bool WindowsBypassMatches(std::string_view bypass, std::string_view scheme, std::string_view host,
                          std::string_view port) {
    const std::string_view bareHost = WithoutBrackets(host);
    const std::string hostAndPort = std::string(host) + ":" + std::string(port);
    for (std::string_view entry : Split(bypass, ";, \t\r\n")) {
        if (AsciiEqualIgnoringCase(entry, "<local>")) {
            if (bareHost.find('.') == std::string_view::npos &&
                bareHost.find(':') == std::string_view::npos) {
                return true;
            }
            continue;
        }
        const std::size_t schemeEnd = entry.find("://");
        if (schemeEnd != std::string_view::npos) {
            if (!WildcardMatches(entry.substr(0, schemeEnd), scheme)) {
                continue;
            }
            entry = entry.substr(schemeEnd + 3);
        }
        // A port is what follows the last colon, unless that colon is inside an IPv6 address.
        const std::size_t colon = entry.rfind(':');
        const bool hasPort = colon != std::string_view::npos &&
                             (entry.find(':') == colon || entry.find(']') < colon);
        if (hasPort ? WildcardMatches(entry, hostAndPort)
                    : WildcardMatches(entry, host) || WildcardMatches(entry, bareHost)) {
            return true;
        }
    }
    return false;
}

}  // namespace tavrel
