#pragma once

#include <QtGlobal>

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrel {

// The bytes with every CR and every LF taken out; nothing else is touched, whatever the
// encoding, so the text is sent exactly as the file holds it.
std::string RemoveLineBreaks(std::string_view bytes);

// Length in bytes of the text once each of its lines ends in CR LF. Lines end at CR LF, a
// lone LF or a lone CR; a final line break does not open another line.
qint64 LinesTextLength(std::string_view bytes);

// Where the one-line copy of a data file goes: ".txt" becomes ".json" in the file's own
// name only; a name without ".txt" gets ".json" appended, so the copy never overwrites the
// source.
std::filesystem::path SideCopyPath(const std::filesystem::path& source);

}  // namespace tavrel
