#pragma once

#include <QByteArray>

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
// When the results file cannot be replaced (a full disk), it is emptied in place or removed, so
// it never holds an older answer.
void TraceLog(std::string_view InfoMessage, std::string_view InfoLog);

// The body as both files take it: every "<br>" (exactly so, case-sensitive) becomes CR LF.
QByteArray BodyAsLogged(std::string_view InfoLog);

// Just before a request: the results file becomes one line saying when a transfer to the URL
// (already masked) started and that no answer has come yet, so that a run killed past all
// handling never leaves an older answer there. Never throws: a results file that cannot be
// replaced is emptied or removed, and the transfer goes ahead.
void MarkTransferStarted(std::string_view maskedUrl);

}  // namespace tavrel
