#pragma once

// A proxy setting read as curl reads it, and the only form in which it may be shown.

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The proxy a setting names.
struct ProxyAddress {
    std::string scheme;  // lower case: http, https, socks5h...
    std::string host;    // as in a URL: an IPv6 address keeps its brackets
    std::string port;    // the one curl connects to: the setting's, else curl's default
};

// Reads a proxy setting as curl does: a setting without a scheme ("user:secret@proxy:3128") is
// http, and its user info, path, query and fragment name no part of the address. nullopt when
// curl cannot read it (a blank setting, a space in the user info...).
std::optional<ProxyAddress> ReadProxyAddress(std::string_view setting);

// True for a setting made of blanks only, which curl refuses as it stands.
bool IsBlankSetting(std::string_view setting);

// A proxy setting as it may be shown anywhere: "scheme://host:port" and nothing more, so that
// no credential (with or without a scheme) and no token in a path, query or fragment shows;
// "****" for a setting curl cannot read, since where its secrets end is unknown.
std::string ShownProxy(std::string_view setting);

// Another URL of the proxy settings (a configuration script's) as it may be shown: scheme,
// host, port and path, without user info, query and fragment; "****" when it cannot be read.
std::string ShownSettingUrl(std::string_view url);

}  // namespace tavrel
