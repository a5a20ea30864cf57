#pragma once

#include <string>
#include <string_view>

#include "HttpAnswer.h"

namespace tavrel {

// The text without the blanks HTTP allows around a header's value or a reason phrase: spaces
// and tabs before it, and those and the line's end after it.
std::string_view TrimBlanks(std::string_view text);

// The reason phrase of a status line as the server wrote it ("OK" in "HTTP/1.1 200 OK\r\n"):
// whatever follows the protocol and the code, without the blanks around it, however many the
// server put there.
std::string_view ReasonPhrase(std::string_view statusLine);

// "the server answered 200 OK, then: " + error: a failure that came after a status line had been
// read, so that nobody takes it for a request the server never saw and sends the data again.
// `party` says who gave the answer.
std::string FailureAfterAnswer(Party party, int statusCode, std::string_view statusText,
                               std::string_view error);

}  // namespace tavrel
