// Standard error's lines, with the priority the journal reads where standard error is the journal.
#include "StandardError.h"

#include <charconv>
#include <cstdio>

#include "StandardErrorPlatform.h"

namespace tavrel {

namespace {

// The number must fill the whole text: an empty string, a leading space or sign, trailing
// characters or an overflow all fail.
bool ParseNumber(std::string_view text, unsigned long long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

// "8:1234" names device 8 and inode 1234. Without a colon the first test stops the chain, before
// npos + 1 could wrap to 0; a second colon fails as part of the inode.
bool NamesStream(std::string_view journalStream, unsigned long long device,
                 unsigned long long inode) {
    const std::size_t colon = journalStream.find(':');
    unsigned long long namedDevice = 0;
    unsigned long long namedInode = 0;
    return colon != std::string_view::npos &&
           ParseNumber(journalStream.substr(0, colon), namedDevice) &&
           ParseNumber(journalStream.substr(colon + 1), namedInode) && namedDevice == device &&
           namedInode == inode;
}

// With Error, "a\r\nb\n" becomes "<3>a\n<3>b\n". Empty text still gives one line, holding just the
// prefix.
std::string JournalLines(LinePriority priority, std::string_view text) {
    std::string prefix(1, '<');
    prefix += std::to_string(static_cast<int>(priority));
    prefix += '>';
    std::string lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines += prefix;
        lines += line;
        lines += '\n';
        // A final line feed ends the last line; it starts none.
        if (end == std::string_view::npos || end + 1 == text.size()) {
            // Only the very last line feed is treated so: "a\n\n" gives two lines, the second
            // empty.
            return lines;
        }
        start = end + 1;
    }
}

bool StandardErrorIsJournal() {
    return platform::StandardErrorIsJournal();
}

bool StandardErrorIsTerminal() {
    return platform::StandardErrorIsTerminal();
}

StandardErrorReader StandardErrorReaderNow() {
    if (platform::StandardErrorIsJournal()) {
        return StandardErrorReader::Journal;
    }
    return platform::StandardErrorIsTerminal() ? StandardErrorReader::Terminal
                                               : StandardErrorReader::Later;
}

void WriteStandardError(LinePriority priority, std::string_view text) {
    if (platform::StandardErrorIsJournal()) {
        // WriteToJournal goes around stdio's buffer, so what stderr still holds must leave first
        // to keep the order.
        std::fflush(stderr);
        platform::WriteToJournal(JournalLines(priority, text));
        return;
    }
    // Written by size, since a string_view need not end in a NUL.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace tavrel
