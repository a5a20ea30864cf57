#pragma once

#include <optional>
#include <string>

namespace tavrel::http {

// One parsed hop target. The user info is kept apart so that it is only ever sent to the
// origin the caller named.
struct Target {
    std::string url;  // without user info
    std::string scheme;
    std::string host;
    std::string port;
    std::optional<std::string> user;
    std::optional<std::string> password;

    bool sameOrigin(const Target& other) const;
};

// Parses an absolute URL, or resolves a relative one against base. Only http and https pass:
// anything else must fail before a single byte goes out.
Target ParseTarget(const std::string& text, const std::string* base);

}  // namespace tavrel::http
