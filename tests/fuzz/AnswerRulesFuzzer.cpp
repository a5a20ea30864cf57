// What the program makes of a server's answer: the reason phrase of any status line, the word
// "Erreur" anywhere in any body, and "<br>" turned into CR LF for the logs, each against a
// second reading (a status line built from its parts, Qt's search, a plain scan).
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "AnswerRules.h"
#include "FuzzSupport.h"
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
