#pragma once

#include <string_view>

#include "FileError.h"

namespace tavrel {

// A file of the trace log could not be created, written or closed; the message names the file.
using TraceLogError = FileError;

// Appends an entry to the day's log "LogYYYYMMDD.log" and rewrites "TavrelResults.log" with
// the body alone, both in the current working directory. Texts are UTF-8 bytes, written as
// they are; "<br>" in the body becomes CR LF. The day of the file name and the entry's stamp
// come from one reading of the clock. A daily log that cannot take the entry (a link at its
// name is refused) still lets the results file be rewritten before TraceLogError is thrown;
// the daily log gains whole entries only. Throws TraceLogError.
void TraceLog(std::string_view InfoMessage, std::string_view InfoLog);

}  // namespace tavrel
