// The multipart body's head from any field name and any file path: the file name is the path's
// last part, and the head reads back as exactly its four lines, with the two values quoted whole
// and each byte of them either itself or, for CR, LF and '"', its escape.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "MultipartBody.h"

namespace {

using tavrel::fuzz::Printable;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(from));
            return lines;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
}

// A quoted value read as a server reads it: up to the next '"'.
std::string_view Quoted(std::string_view line, std::string_view key, std::size_t& from) {
    const std::size_t start = line.find(key, from);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t open = start + key.size();
    const std::size_t close = line.find('"', open);
    from = close == std::string_view::npos ? line.size() : close + 1;
    return line.substr(open, close - open);
}

// Each byte of the value is itself or, for CR, LF and '"', its escape; nothing else is added.
bool EscapedFrom(std::string_view escaped, std::string_view value) {
    std::size_t at = 0;
    for (const char c : value) {
        const std::string_view expected = c == '\r'   ? "%0D"
                                          : c == '\n' ? "%0A"
                                          : c == '"'  ? "%22"
                                                      : std::string_view(&c, 1);
        if (escaped.substr(at, expected.size()) != expected) {
            return false;
        }
        at += expected.size();
    }
    return at == escaped.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string field = input.ConsumeRandomLengthString(64);
    const std::string path = input.ConsumeRemainingBytesAsString();
    const std::string where = "field " + Printable(field) + ", path " + Printable(path);

    const std::string name = tavrel::FileNamePart(path);
    FUZZ_CHECK(std::string_view(path).ends_with(name) &&
                   name.find_first_of("/\\:") == std::string::npos &&
                   (name.size() == path.size() ||
                    std::string_view("/\\:").find(path[path.size() - name.size() - 1]) !=
                        std::string_view::npos),
               where + " named " + Printable(name));

    const std::string boundary = tavrel::MultipartBoundary(0xABCDEF);
    const std::string head = tavrel::MultipartHead(boundary, field, name);
    const std::vector<std::string_view> lines = SplitLines(head);
    FUZZ_CHECK(lines.size() == 5 && lines[0] == "--" + boundary &&
                   lines[2] == "Content-Type: application/octet-string" && lines[3].empty() &&
                   lines[4].empty(),
               where + ": " + Printable(head));
    const std::string_view disposition = lines[1];
    FUZZ_CHECK(disposition.starts_with("Content-Disposition: form-data; name=\"") &&
                   disposition.ends_with("\""),
               where);
    std::size_t from = 0;
    const std::string_view quotedField = Quoted(disposition, "; name=\"", from);
    const std::string_view quotedName = Quoted(disposition, "; filename=\"", from);
    FUZZ_CHECK(from == disposition.size(), where + ": " + Printable(disposition));
    FUZZ_CHECK(EscapedFrom(quotedField, field) && EscapedFrom(quotedName, name),
               where + ": " + Printable(disposition));
    return 0;
}
