#pragma once

#include <QString>
#include <functional>

#include "TransferOutcome.h"

namespace tavrel {

struct NotificationRequest {
    QString url;    // as given, query string included
    QString title;  // title of the trace entry
    // Abandons the request as a stop does once this says so; may be empty.
    std::function<bool()> abandoned = {};
};

// GETs the URL (redirects followed) and logs the answer. Only a final 200 is an answer: any
// other status, and every error of the request, is logged as a failure and thrown. The
// outcome is ok unless the answer contains "Erreur". A stop, or the request abandoned, logs
// nothing (the stop's entry is the run's): the outcome says stopped and how far it had gone.
TransferOutcome SendNotification(const NotificationRequest& request);

}  // namespace tavrel
