// The header lines of answers, as a server may send them (interim answers before the final one,
// the same header twice or with two values, codings in any case), fed to the client's reader one
// line at a time, against the rules written out plainly: the last status line's code and
// whether its headers ended, its first two different redirect targets, its codings in order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AnswerHeaders.h"
#include "AsciiCase.h"
#include "ControlEscape.h"
#include "FuzzSupport.h"
#include "StatusLine.h"

namespace {

using tavrel::fuzz::Printable;

// The lines as libcurl hands them over: each with its line end.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// A code as a client would read it: the three digits after the first blank, else 0.
int CodeOf(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 4 > line.size()) {
        return 0;
    }
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// The value of a "Name: value" line when its name is `name` in any case.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view name) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !tavrel::AsciiEqualIgnoringCase(line.substr(0, colon), name)) {
        return std::nullopt;
    }
    return tavrel::TrimBlanks(line.substr(colon + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tavrel::fuzz::AsText(data, size);
    const std::vector<std::string_view> lines = Lines(text);

    tavrel::AnswerHeaders headers;
    for (const std::string_view line : lines) {
        headers.readLine(line, line.starts_with("HTTP/") ? CodeOf(line) : 0);
    }

    // Only the lines from the last status line on count.
    std::size_t from = 0;
    int code = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > 5 && lines[i].starts_with("HTTP/")) {
            from = i + 1;
            code = CodeOf(lines[i]);
        }
    }
    bool ended = false;
    std::vector<std::string> targets;
    std::vector<std::string> codings;
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line == "\r\n" || line == "\n") {
            ended = true;
        } else if (const auto target = ValueOf(line, "Location")) {
            if (!target->empty() && targets.size() < 2 &&
                (targets.empty() || targets.front() != *target)) {
                targets.emplace_back(*target);
            }
        } else if (const auto list = ValueOf(line, "Content-Encoding")) {
            std::string coding;
            for (const char c : std::string(*list) + ",") {
                if (c != ',') {
                    coding += c;
                    continue;
                }
                const std::string named = tavrel::AsciiLowered(tavrel::TrimBlanks(coding));
                if (!named.empty() && named != "identity") {
                    codings.push_back(named);
                }
                coding.clear();
            }
        }
    }

    const std::string where = Printable(text, 400);
    FUZZ_CHECK(headers.code() == code, where + " gave " + std::to_string(headers.code()));
    FUZZ_CHECK(headers.ended() == ended, where);
    FUZZ_CHECK(headers.location() == (targets.empty() ? std::string() : targets[0]),
               where + " gave " + Printable(headers.location()));
    FUZZ_CHECK(headers.otherLocation() ==
                   (targets.size() < 2 ? std::nullopt : std::optional<std::string>(targets[1])),
               where);
    FUZZ_CHECK(headers.codings() == codings, where);
    FUZZ_CHECK(!tavrel::HoldsControls(headers.reason()),
               where + " gave " + Printable(headers.reason()));
    return 0;
}
