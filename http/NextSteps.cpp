#include "NextSteps.h"

#include <algorithm>

#include "AsciiCase.h"
#include "ControlEscape.h"

namespace tavrel {

namespace {

constexpr std::size_t kExcerptCharacters = 200;

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the character at `at`: a whole UTF-8 sequence, or one byte that starts none (a
// stray continuation byte, a sequence cut short), which is shown escaped as a character of its own.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t following = lead >= 0xF0 && lead <= 0xF7   ? 3
                                  : lead >= 0xE0 && lead <= 0xEF ? 2
                                  : lead >= 0xC0 && lead <= 0xDF ? 1
                                                                 : 0;
    if (following == 0 || at + following >= text.size() ||
        !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     text.begin() + static_cast<std::ptrdiff_t>(at + 1 + following),
                     IsContinuation)) {
        return 1;
    }
    return following + 1;
}

// The position of the character holding the byte at `index` as a person counts them, from 1.
std::size_t CharacterPosition(std::string_view text, std::size_t index) {
    std::size_t position = 1;
    for (std::size_t at = CharacterLength(text, 0); at <= index; at += CharacterLength(text, at)) {
        ++position;
    }
    return position;
}

bool IsBlankOrBreak(std::string_view text, std::size_t at) {
    const char c = text[at];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || text.substr(at, 4) == "<br>";
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlankOrBreak(text, at)) {
        at += text.substr(at, 4) == "<br>" ? 4 : 1;
    }
    return at;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted += EscapeControls(text);
    quoted += '"';
    return quoted;
}

}  // namespace

std::string AnswerExcerpt(std::string_view answer) {
    const std::size_t start = SkipBlanks(answer, 0);
    if (start == answer.size()) {
        return {};
    }
    std::size_t end = std::min({answer.find('\r', start), answer.find('\n', start),
                                answer.find("<br>", start), answer.size()});
    // A character starts at a byte that continues none; the cut falls before the 201st.
    std::size_t characters = 0;
    std::size_t cut = start;
    for (; cut < end; ++cut) {
        if (!IsContinuation(answer[cut]) && characters++ == kExcerptCharacters) {
            break;
        }
    }
    end = cut;
    std::string excerpt = Quoted(answer.substr(start, end - start));
    if (SkipBlanks(answer, end) < answer.size()) {
        excerpt += " [...]";
    }
    return excerpt;
}

std::string UrlNextStep(std::string_view shownUrl) {
    const std::size_t schemeEnd = shownUrl.find("://");
    if (schemeEnd == std::string_view::npos) {
        for (const std::string_view scheme : {"http:", "https:"}) {
            if (AsciiStartsWithIgnoringCase(shownUrl, scheme)) {
                return "write two slashes after \"" + std::string(scheme) + "\"";
            }
        }
        return "the URL has no scheme: write http:// or https:// in front of it";
    }
    if (const std::size_t blank = shownUrl.find_first_of(" \t"); blank != std::string_view::npos) {
        return "character " + std::to_string(CharacterPosition(shownUrl, blank)) + " is " +
               (shownUrl[blank] == ' ' ? "a space: write it as %20" : "a tab: write it as %09");
    }
    // The port follows the host's last colon, inside the authority (after any user info, past
    // an IPv6 address's brackets).
    const std::size_t authority = schemeEnd + 3;
    const std::size_t authorityEnd =
        std::min(shownUrl.find_first_of("/?#", authority), shownUrl.size());
    std::size_t host = shownUrl.rfind('@', authorityEnd);
    host = host == std::string_view::npos || host < authority ? authority : host + 1;
    if (host < authorityEnd && shownUrl[host] == '[') {
        host = std::min(shownUrl.find(']', host), authorityEnd);
    }
    const std::size_t colon = shownUrl.find(':', host);
    if (colon == std::string_view::npos || colon >= authorityEnd) {
        return {};
    }
    const std::string_view port = shownUrl.substr(colon + 1, authorityEnd - colon - 1);
    const std::size_t notDigit = port.find_first_not_of("0123456789");
    if (notDigit != std::string_view::npos) {
        const std::size_t at = colon + 1 + notDigit;
        return "character " + std::to_string(CharacterPosition(shownUrl, at)) + ", " +
               Quoted(shownUrl.substr(at, CharacterLength(shownUrl, at))) +
               ", is in the port: a port is a number from 1 to 65535";
    }
    if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) {
        return "the port " + std::string(port) + " (from character " +
               std::to_string(CharacterPosition(shownUrl, colon + 1)) +
               ") is above 65535, the highest there is";
    }
    return {};
}

std::string PlainHttpPortNextStep(std::string_view host, std::string_view port) {
    return "the server at " + EscapeControls(host) + " port " + std::string(port) +
           " answered without TLS: that port speaks plain HTTP (write http:// instead of "
           "https://), or the URL names the wrong port";
}

namespace {

std::string CertificateOf(const CertificateProblem& problem, std::string_view host) {
    std::string whose = problem.depth == 0
                            ? "the certificate of " + EscapeControls(host)
                            : "the certificate of an issuer of " + EscapeControls(host) + "'s";
    if (!problem.subject.empty()) {
        whose += " (" + Quoted(problem.subject) + ")";
    }
    return whose;
}

}  // namespace

std::string CertificateNextStep(const CertificateProblem& problem, std::string_view host,
                                const TrustStore& store) {
    using Kind = CertificateProblem::Kind;
    const std::string whose = CertificateOf(problem, host);
    switch (problem.kind) {
        case Kind::Expired:
            return whose + " expired on " + problem.notAfter +
                   ": the server's administrator must renew it";
        case Kind::NotYetValid:
            return whose + " is valid only from " + problem.notBefore +
                   ": check this computer's clock and time zone";
        case Kind::UnknownIssuer:
        case Kind::SelfSigned: {
            const std::string issued =
                problem.kind == Kind::SelfSigned
                    ? " is signed by itself"
                    : " was issued by " +
                          (problem.issuer.empty() ? std::string("a CA") : Quoted(problem.issuer));
            return whose + issued + ", which " + store.name +
                   " does not hold: if it is one you trust, add its CA certificate there (" +
                   store.adding + ")";
        }
        case Kind::Other:
            break;
    }
    return whose + " could not be verified against " + store.name;
}

std::string UnverifiedCertificateNextStep(std::string_view host, const TrustStore& store) {
    return "the certificate of " + EscapeControls(host) + " could not be verified against " +
           store.name + ": check its dates and its issuer with the server's administrator";
}

std::string HostNameMismatchNextStep(std::string_view host) {
    return "the server's certificate is not made out for " + EscapeControls(host) +
           ": write in the URL the host name it was issued for, or have it reissued";
}

std::string UnreachableProxyNextStep(std::string_view chosenBy) {
    return "it is the proxy that cannot be reached, not the server: start the proxy, or change " +
           std::string(chosenBy);
}

std::string UnusableProxyNextStep(std::string_view chosenBy) {
    return "nothing could be sent through that proxy: correct " + std::string(chosenBy) +
           " (a proxy is written http://host:port)";
}

std::string ProxyCredentialsNextStep(std::string_view chosenBy) {
    // A variable can hold them; the system's settings cannot (Windows offers the logged-on
    // user's own).
    if (chosenBy.find("_proxy") != std::string_view::npos ||
        chosenBy.find("_PROXY") != std::string_view::npos) {
        return "the proxy asks for a user name and password: write them into " +
               std::string(chosenBy) + " as http://user:password@host:port";
    }
    return "the proxy asks for a user name and password: ask its administrator to let this "
           "account through, or name it in https_proxy and http_proxy as "
           "http://user:password@host:port";
}

std::string MemoryNextStep(std::uint64_t bytes) {
    return "there is not enough memory for it: about " + std::to_string(bytes) +
           " bytes are needed at once; free memory, or raise the memory limit the program runs "
           "under";
}

std::string RetryAfterWords(std::string_view retryAfter) {
    retryAfter = retryAfter.substr(0, 100);
    if (retryAfter.empty()) {
        return {};
    }
    if (retryAfter.find_first_not_of("0123456789") == std::string_view::npos) {
        return "it asks to be tried again after " + std::string(retryAfter) +
               (retryAfter == "1" ? " second" : " seconds");
    }
    return "it asks to be tried again after " + EscapeControls(retryAfter);
}

std::string StatusDetails(std::string_view reason, std::string_view route, Party party,
                          std::string_view answer, std::string_view retryAfter) {
    std::string details;
    if (!reason.empty()) {
        details += " (" + EscapeControls(reason) + ")";
    }
    details += EscapeControls(route);
    if (const std::string excerpt = AnswerExcerpt(answer); !excerpt.empty()) {
        details += "; " + std::string(PartyWords(party)) + " said: " + excerpt;
    }
    if (const std::string retry = RetryAfterWords(retryAfter); !retry.empty()) {
        details += "; " + retry;
    }
    return details;
}

}  // namespace tavrel
