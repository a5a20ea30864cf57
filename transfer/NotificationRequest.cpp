#include "NotificationRequest.h"

#include "AnswerRules.h"
#include "HttpClient.h"
#include "TraceLog.h"

namespace tavrel {

TransferOutcome SendNotification(const NotificationRequest& request) {
    const std::string title = request.title.toStdString();
    TransferOutcome outcome;
    try {
        HttpClient client;
        client.setFollowRedirects(true);
        outcome.body = client.get(request.url.toStdString(), {200});
        outcome.statusCode = client.statusCode();
        outcome.statusText = client.statusText();
    } catch (const std::exception& error) {
        TraceFailure(title, error);
        throw;
    }
    TraceLog(title, outcome.body);
    outcome.ok = !AnswerReportsError(outcome.body);
    if (!outcome.ok) {
        outcome.error = outcome.body;
    }
    return outcome;
}

}  // namespace tavrel
