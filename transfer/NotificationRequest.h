#pragma once

#include <QString>

#include "TransferOutcome.h"

namespace tavrel {

struct NotificationRequest {
    QString url;    // as given, query string included
    QString title;  // title of the trace entry
};

// GETs the URL (redirects followed) and logs the answer. Only a final 200 is an answer: any
// other status, and every error of the request, is logged as a failure and thrown. The
// outcome is ok unless the answer contains "Erreur".
TransferOutcome SendNotification(const NotificationRequest& request);

}  // namespace tavrel
