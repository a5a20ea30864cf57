#pragma once

// Letter case as protocols and keywords mean it: ASCII letters only, whatever the user's locale
// (the C library's tolower follows it: in Turkish, 'I' does not lower to 'i').

#include <string>
#include <string_view>

namespace tavrel {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiLowered(std::string_view text);

bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b);

bool AsciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix);

bool AsciiEndsWithIgnoringCase(std::string_view text, std::string_view suffix);

}  // namespace tavrel
