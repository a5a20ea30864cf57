/*
 * Picks the status, redirect target, codings and retry time out of header lines, keeping state
 * from one line to the next. readLine() sorts each line by its form: a status line resets
 * everything, a blank line marks the end, and the rest are split at the colon. FirstUndecodable()
 * then checks the collected codings against a list.
 */
#include "AnswerHeaders.h"

#include <algorithm>

#include "AsciiCase.h"
#include "ControlEscape.h"
#include "StatusLine.h"

namespace tavrel {

namespace {

bool IsStatusLine(std::string_view line) {
    return line.size() > 5 && line.substr(0, 5) == "HTTP/";
}

// "gzip, br" in a Content-Encoding: every coding named, the empty ones left out.
void AddCodings(std::string_view list, std::vector<std::string>& codings) {
    // Consumes the list from the front, one comma at a time: "gzip, , Identity, BR" adds "gzip"
    // and "br".
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string coding = AsciiLowered(TrimBlanks(list.substr(0, comma)));
        if (!coding.empty() && coding != "identity") {
            codings.push_back(coding);
        }
        if (comma == std::string_view::npos) {
            return;
        }
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

void AnswerHeaders::readLine(std::string_view line, int code) {
    if (IsStatusLine(line)) {
        *this = AnswerHeaders();
        code_ = code;
        reason_ = EscapeControls(ReasonPhrase(line));
        return;
    }
    if (line == "\r\n" || line == "\n") {
        ended_ = true;
        return;
    }
    // Splits at the first colon only, so a URL in the value keeps its own. A line without a colon
    // is ignored.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (AsciiEqualIgnoringCase(name, "Location")) {
        // The same target twice says nothing new; an empty one names no target.
        if (value.empty() || value == location_) {
            return;
        }
        // The first target stays in location_ and the first different one goes to otherLocation_;
        // further ones change nothing.
        if (location_.empty()) {
            location_ = std::string(value);
        } else if (!otherLocation_) {
            otherLocation_ = std::string(value);
        }
    } else if (AsciiEqualIgnoringCase(name, "Content-Encoding")) {
        // Repeated header lines add to the same list, in the order they arrive.
        AddCodings(value, codings_);
    } else if (AsciiEqualIgnoringCase(name, "Retry-After") && retryAfter_.empty()) {
        // The first value that is not empty is kept, cut to 100 bytes.
        retryAfter_ = std::string(value.substr(0, 100));
    }
}

std::optional<std::string> FirstUndecodable(const std::vector<std::string>& codings,
                                            const std::vector<std::string>& decodable) {
    for (const std::string& coding : codings) {
        // Compares exactly, so `decodable` must be in lower case to match what AddCodings stores.
        if (std::find(decodable.begin(), decodable.end(), coding) == decodable.end()) {
            return coding;
        }
    }
    return std::nullopt;
}

}  // namespace tavrel
