#pragma once

#include <QString>
#include <functional>

#include "TransferOutcome.h"
#include "UploadStream.h"

namespace tavrel {

struct MultipartRequest {
    QString url;
    QString fieldName;   // name of the form field of the file part
    QString title;       // title of the trace entry
    QString sourceFile;  // the file to send
    // Abandons the upload as a stop does once this says so (between two blocks of the file,
    // and during the request); may be empty.
    std::function<bool()> abandoned = {};
};

// How far the reading of the file has got.
struct UploadProgress {
    // The file is open; total is its size. Called before any read.
    std::function<void(qint64 total)> sizeKnown;
    // After every read of a block: the position after it, and the file's size.
    std::function<void(TUploadStream* stream, qint64 position, qint64 total)> blockRead;
};

// Sends the file as the one part of a multipart/form-data POST (redirects followed), reading
// all of it into the body first, one progress report per 131072-byte block. A file that
// cannot be opened, or is no regular file, is thrown and logs nothing. Otherwise the
// answer (empty when none was read) is logged, followed by a failure entry when the request
// did not complete; the outcome is ok when it completed with a 2xx status and the answer does
// not contain "Erreur"; error then says why not. A stop, or the upload abandoned, logs nothing
// (the stop's entry is the run's): the outcome says stopped and how far the request had gone.
TransferOutcome UploadMultipart(const MultipartRequest& request, const UploadProgress& progress);

}  // namespace tavrel
