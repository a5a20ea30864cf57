// What the program makes of a server's answer: the reason phrase of any status line, the word
// "Erreur" anywhere in any body, "<br>" turned into CR LF for the logs, and the answer quoted in
// the program's words or shown to a person (control bytes escaped, a screenful of it, its first
// line in one line), each
// against a second reading (a status line built from its parts, Qt's search, a plain scan, a
// plain rule for what may be left).
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "AnswerRules.h"
#include "ControlEscape.h"
#include "FuzzSupport.h"
#include "NextSteps.h"
#include "ShownAnswer.h"
#include "TraceLog.h"

namespace {

using tavrel::fuzz::Printable;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The body with each "<br>" replaced, scanning left to right: a replacement is never scanned
// again, so "<br<br>>" keeps its outer brackets.
std::string LoggedBody(std::string_view body) {
    std::string logged;
    for (std::size_t i = 0; i < body.size();) {
        if (body.substr(i, 4) == "<br>") {
            logged += "\r\n";
            i += 4;
        } else {
            logged += body[i++];
        }
    }
    return logged;
}

// What escaped text may hold, written out plainly: no byte below 0x20 but TAB, no DEL, no C1
// control in UTF-8 form.
bool HoldsNoControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F || c1) {
            return false;
        }
    }
    return true;
}

void CheckEscape(std::string_view text) {
    const std::string escaped = tavrel::EscapeControls(text);
    const std::string where = Printable(text) + " escaped as " + Printable(escaped);
    FUZZ_CHECK(HoldsNoControl(escaped), where);
    FUZZ_CHECK(tavrel::HoldsControls(text) == (escaped != text), where);
    FUZZ_CHECK(tavrel::EscapeControls(escaped) == escaped, where + ": escaped again differs");
    // Only controls change: the printable ASCII of the text is all there, in order.
    std::string printable;
    for (const char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            printable += c;
        }
    }
    std::size_t at = 0;
    for (const char c : escaped) {
        if (at < printable.size() && c == printable[at]) {
            ++at;
        }
    }
    FUZZ_CHECK(at == printable.size(), where + ": printable bytes lost");
}

// A screenful: the text escaped when it fits, else its first bytes (cut at most three bytes
// before the limit, never inside a character) escaped, then a line saying how many more.
void CheckShown(std::string_view answer, std::size_t limit) {
    const std::string shown = tavrel::ShownAnswer(answer, limit);
    const std::string where =
        Printable(answer) + " within " + std::to_string(limit) + " shown as " + Printable(shown);
    if (answer.size() <= limit) {
        FUZZ_CHECK(shown == tavrel::EscapeControls(answer), where);
        return;
    }
    bool found = false;
    for (std::size_t cut = limit; cut + 4 > limit && !found; --cut) {
        const std::size_t more = answer.size() - cut;
        const std::string expected = tavrel::EscapeControls(answer.substr(0, cut)) + "\n[... and " +
                                     std::to_string(more) + (more == 1 ? " byte" : " bytes") +
                                     " more, " + std::to_string(answer.size()) +
                                     " in all: the daily log holds the whole answer]";
        const bool inCharacter = (static_cast<unsigned char>(answer[cut]) & 0xC0) == 0x80;
        found = shown == expected && (!inCharacter || cut == limit);
        if (cut == 0) {
            break;
        }
    }
    FUZZ_CHECK(found, where);
}

// The first line in one line, written out plainly: past the blanks and line breaks ("<br>" one
// too) at the start, up to the next line break, at most 200 characters (a character starts at a
// byte that continues none), quoted and escaped, and " [...]" when anything but blanks follows.
void CheckExcerpt(std::string_view answer) {
    const auto breakAt = [&](std::size_t i) {
        return answer[i] == '\r' || answer[i] == '\n' || answer.substr(i, 4) == "<br>";
    };
    std::size_t i = 0;
    while (i < answer.size() && (IsBlank(answer[i]) || breakAt(i))) {
        i += answer.substr(i, 4) == "<br>" ? 4 : 1;
    }
    std::string expected;
    if (i < answer.size()) {
        std::string line;
        int characters = 0;
        for (; i < answer.size() && !breakAt(i); ++i) {
            const bool starts = (static_cast<unsigned char>(answer[i]) & 0xC0) != 0x80;
            if (starts && characters == 200) {
                break;
            }
            characters += starts ? 1 : 0;
            line += answer[i];
        }
        bool more = false;
        for (std::size_t j = i; j < answer.size() && !more;) {
            if (IsBlank(answer[j]) || answer[j] == '\r' || answer[j] == '\n') {
                ++j;
            } else if (answer.substr(j, 4) == "<br>") {
                j += 4;
            } else {
                more = true;
            }
        }
        expected = "\"" + tavrel::EscapeControls(line) + "\"" + (more ? " [...]" : "");
    }
    const std::string excerpt = tavrel::AnswerExcerpt(answer);
    FUZZ_CHECK(excerpt == expected, Printable(answer) + " quoted as " + Printable(excerpt) +
                                        ", not " + Printable(expected));
    FUZZ_CHECK(HoldsNoControl(excerpt), Printable(excerpt));
}

void CheckStatusLine(std::string_view line) {
    // Any line: the phrase is a part of it, with no blank around it.
    const std::string_view phrase = tavrel::ReasonPhrase(line);
    const std::string where = Printable(line) + " gave " + Printable(phrase);
    FUZZ_CHECK(phrase.empty() || (phrase.data() >= line.data() &&
                                  phrase.data() + phrase.size() <= line.data() + line.size()),
               where);
    FUZZ_CHECK(phrase.empty() || (!IsBlank(phrase.front()) && !IsBlank(phrase.back()) &&
                                  phrase.back() != '\r' && phrase.back() != '\n'),
               where);
}

void CheckBuiltStatusLine(std::string_view protocol, int code, std::string_view blanks,
                          std::string_view phrase) {
    // A line made of its parts gives its phrase back, whatever the blanks around it.
    std::string line = std::string(protocol) + " " + std::to_string(code) + std::string(blanks) +
                       std::string(phrase) + "\r\n";
    const std::string where = Printable(line);
    FUZZ_CHECK(tavrel::ReasonPhrase(line) == phrase,
               where + " gave " + Printable(tavrel::ReasonPhrase(line)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view whole = tavrel::fuzz::AsText(data, size);

    // The whole input, as a body and as a status line.
    const QByteArray asQt(whole.data(), static_cast<qsizetype>(whole.size()));
    FUZZ_CHECK(tavrel::AnswerReportsError(whole) == asQt.contains("Erreur"), Printable(whole));
    const QByteArray logged = tavrel::BodyAsLogged(whole);
    FUZZ_CHECK(std::string_view(logged.constData(), static_cast<std::size_t>(logged.size())) ==
                   LoggedBody(whole),
               Printable(whole) + " logged as " +
                   Printable({logged.constData(), static_cast<std::size_t>(logged.size())}));
    CheckStatusLine(whole);
    CheckEscape(whole);
    CheckShown(whole, size > 0 ? data[0] % 64 : 0);
    CheckExcerpt(whole);

    // A status line from parts: the protocol has no blank, the phrase none at its ends and no
    // digit first (it would read as part of the code), as a server writes one.
    FuzzedDataProvider parts(data, size);
    std::string protocol = parts.ConsumeRandomLengthString(16);
    std::erase_if(protocol, [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; });
    const int code = parts.ConsumeIntegralInRange(0, 999);
    const std::string blanks(1 + parts.ConsumeIntegralInRange(0, 3),
                             parts.ConsumeBool() ? ' ' : '\t');
    std::string phrase = parts.ConsumeRandomLengthString(64);
    std::erase_if(phrase, [](char c) { return c == '\r' || c == '\n'; });
    while (!phrase.empty() && (IsBlank(phrase.back()))) {
        phrase.pop_back();
    }
    while (!phrase.empty() &&
           (IsBlank(phrase.front()) || std::isdigit(static_cast<unsigned char>(phrase.front())))) {
        phrase.erase(0, 1);
    }
    CheckBuiltStatusLine(protocol.empty() ? "HTTP/1.1" : protocol, code, blanks, phrase);

    return 0;
}
