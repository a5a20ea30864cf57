#pragma once

#include <cstdint>
#include <string>

#include "BenchCommon.h"

namespace bench {

// A JSON array of vehicle records of about targetSize bytes; pretty-printed with CR LF line
// ends, or all on one line without any line break. A pretty-printed file gets its one-line form
// beside it (the same name ending in .flat), the body the JSON post sends.
TestFile writeJsonFile(const fs::path& path, std::string label, std::uint64_t targetSize,
                       bool pretty);

// The same JSON as `source` (ASCII) as Windows tools save it: with a UTF-8 mark (Notepad,
// Set-Content) or in UTF-16 LE with a mark (PowerShell 5's Out-File).
TestFile writeMarkedCopy(const TestFile& source, const fs::path& path, std::string label,
                         bool utf16);

}  // namespace bench
