#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// What the client takes from an answer's header lines, fed one by one as libcurl hands them
// over, the status lines of interim (1xx) answers included: each status line starts afresh, so
// what is kept is the last answer's. Plain text in, plain values out, so that any bytes a server
// sends can be tried on it without a connection.
class AnswerHeaders {
  public:
    // One line, its line end included. `code` is the status code the client read from a status
    // line (its reading stands where it is more lenient than a strict one would be); other lines
    // ignore it.
    void readLine(std::string_view line, int code);

    // The code of the last status line, an interim one included; 0 before any came.
    int code() const { return code_; }
    // Its reason phrase, as it may be shown: control bytes escaped.
    const std::string& reason() const { return reason_; }
    // The blank line that ends the last status line's headers came.
    bool ended() const { return ended_; }
    // Where the answer redirects to: its Location, empty when it names none.
    const std::string& location() const { return location_; }
    // A second Location that differs from the first: which one the server meant is unknown.
    const std::optional<std::string>& otherLocation() const { return otherLocation_; }
    // The body's content codings in the order they were applied, in lower case, without the
    // "identity" that changes nothing.
    const std::vector<std::string>& codings() const { return codings_; }
    // When the server asks to be tried again (Retry-After: seconds or a date), as it wrote it;
    // empty when it did not say.
    const std::string& retryAfter() const { return retryAfter_; }

  private:
    int code_ = 0;
    std::string reason_;
    bool ended_ = false;
    std::string location_;
    std::optional<std::string> otherLocation_;
    std::vector<std::string> codings_;
    std::string retryAfter_;
};

// The first of the codings that is not among those the client can decode, if any.
std::optional<std::string> FirstUndecodable(const std::vector<std::string>& codings,
                                            const std::vector<std::string>& decodable);

}  // namespace tavrel
