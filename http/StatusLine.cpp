#include "StatusLine.h"

#include <algorithm>
#include <cctype>

#include "ControlEscape.h"

namespace tavrel {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view ReasonPhrase(std::string_view statusLine) {
    std::string_view rest = statusLine.substr(std::min(statusLine.size(), statusLine.find(' ')));
    rest = TrimBlanks(rest);
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    return TrimBlanks(rest);
}

std::string FailureAfterAnswer(Party party, int statusCode, std::string_view statusText,
                               std::string_view error) {
    std::string text = std::string(PartyWords(party)) + " answered " + std::to_string(statusCode);
    if (!statusText.empty()) {
        text += ' ';
        text += EscapeControls(statusText);
    }
    return text + ", then: " + EscapeControls(error);
}

}  // namespace tavrel
