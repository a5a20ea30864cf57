#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "JsonSourceReader.h"
#include "TransferOutcome.h"

namespace tavrel {

struct JsonPostRequest {
    QString url;
    QString title;       // title of the trace entries
    QString sourceFile;  // the data file, a JSON text possibly spread over lines
    // Abandons the request as a stop does once this says so; may be empty.
    std::function<bool()> abandoned = {};
};

// Where the post lets its caller show what it does while it runs.
struct JsonPostDisplay {
    // The file has been read; its one-line copy is not written yet.
    std::function<void(const JsonSource&)> sourceRead;
    // The outcome's summary line has changed: an answer was read, or the post failed. A stop is
    // told here first, before the copy is finished, so that its entry can be written at once.
    std::function<void(const TransferOutcome&)> answered;
};

// Reads the file (a regular file only), writes its one-line copy beside it, and POSTs the text
// without line breaks as application/json (no redirects). The copy is written on a thread of
// its own while the file is read and the body sent, from the very bytes sent, and made durable
// before the outcome is logged. Reading the file, and a copy that cannot be begun or whose
// writing has already failed when the read ends, fail before the request: logged as a failure
// and thrown; the copy is then left as it was. Everything after that ends in
// the outcome and the trace log, which gets the results line, "Response Text: " and the answer,
// or else one failure entry; a failure after a status had been read says which status it was.
// ok is a final 200 with nothing gone wrong after it. A stop logs nothing (the stop's entry is
// the run's): before the request it throws StopError, during it the outcome says stopped.
TransferOutcome PostJsonFile(const JsonPostRequest& request, const JsonPostDisplay& display);

namespace seams {
// Runs once the data file is open, just before its copy is begun, so that tests can change the
// file system at that very moment; an empty function removes it.
void SetBeforeSideCopy(std::function<void()> seam);
}  // namespace seams

}  // namespace tavrel
