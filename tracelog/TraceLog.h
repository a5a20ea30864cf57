#pragma once

#include <string_view>

#include "FileError.h"

namespace tavrel {

// A file of the trace log could not be created, written or closed; the message names the file.
using TraceLogError = FileError;

// Appends an entry to the day's log "LogYYYYMMDD.log" and rewrites "TavrelResults.log" with
// the body alone, both in the current working directory. Texts are UTF-8 bytes, written as
// they are; "<br>" in the body becomes CR LF. Throws TraceLogError.
void TraceLog(std::string_view InfoMessage, std::string_view InfoLog);

}  // namespace tavrel
