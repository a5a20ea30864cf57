#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <string_view>

#include "FileError.h"

namespace tavrel {

// A file of the trace log could not be created, written or closed; the message names the file.
using TraceLogError = FileError;

// Appends an entry to the day's log "LogYYYYMMDD.log" and rewrites "TavrelResults.log" with
// the body alone, both in the current working directory. Texts are UTF-8 bytes, written as
// they are, without a copy of the body however large, but for the title's control bytes, which
// are escaped (EscapeControls) so that the title stays one line; "<br>" in the body becomes CR
// LF. The day of the file name and the entry's stamp come from one reading of the clock. A daily
// log that cannot take the entry (a link at its name is refused) still lets the results file be
// rewritten before TraceLogError is thrown; the daily log gains whole entries only. Throws
// TraceLogError. When the results file cannot be replaced (a full disk), it is emptied in place
// or removed, so it never holds an older answer. When `shorterLog` is not empty, a file that
// cannot take the entry (a full disk) gets the entry with that body instead, before anything is
// reported: a failure entry that repeats a long answer still says the run failed where the
// answer alone would not fit.
void TraceLog(std::string_view InfoMessage, std::string_view InfoLog,
              std::string_view shorterLog = {});

// Which of the two files could not take an entry, and why.
struct TraceLogFailures {
    std::optional<FileError> dailyLog;
    std::optional<FileError> resultsFile;
};

// TraceLog that says which file failed instead of throwing.
TraceLogFailures TraceLogEach(std::string_view InfoMessage, std::string_view InfoLog,
                              std::string_view shorterLog = {});

// The body this run last wrote to the results file since MarkRunStarted or MarkTransferStarted
// (its outcome, once logged); none when it wrote none or the write failed. Of a body over a
// megabyte, its first 64 KiB and its size.
std::optional<std::string> ResultsWritten();

// Replaces the results file alone with `body` (and CR LF), for a last word that the daily log
// could not take. Throws TraceLogError; the file is then emptied or removed.
void ReplaceResultsFile(std::string_view body);

// The body as both files take it: every "<br>" (exactly so, case-sensitive) becomes CR LF.
QByteArray BodyAsLogged(std::string_view InfoLog);

// Just before a request: the results file becomes one line saying when a transfer to the URL
// (already masked; its control bytes are escaped here) started and that no answer has come yet, so
// that a run killed past all handling never leaves an older answer there. Never throws: a results
// file that cannot be replaced is emptied or removed, and the transfer goes ahead.
void MarkTransferStarted(std::string_view maskedUrl);

// When a run begins, as soon as its command line is accepted, and again when it begins its work,
// before the data file is read: the results file becomes one line saying when the run started,
// what it is doing ("reading the data file", or nothing) and that nothing has been sent yet, so
// that a run killed before its transfer never leaves an older answer there either. Never
// throws, as MarkTransferStarted.
void MarkRunStarted(std::string_view doing = {});

}  // namespace tavrel
