#include "NotificationRequest.h"

#include "AnswerRules.h"
#include "HttpClient.h"
#include "ShownAnswer.h"
#include "StopRequest.h"
#include "TraceEntries.h"
#include "TraceLog.h"
#include "TransferStop.h"
#include "UrlMasking.h"

namespace tavrel {

namespace {
// What a notification sends, as the words of a failure name it.
constexpr std::string_view kWhat = "the notification";
}  // namespace

TransferOutcome SendNotification(const NotificationRequest& request) {
    const std::string title = request.title.toStdString();
    TransferOutcome outcome;
    MarkTransferStarted(MaskUrlUserInfo(request.url.toStdString()));
    HttpClient client;
    try {
        client.setFollowRedirects(true);
        client.setCancelWhen(StopOrAbandon(request.abandoned));
        outcome.body = client.get(request.url.toStdString(), {200});
    } catch (const RequestCancelled& cancelled) {
        // Not a failure of the request: how far it had gone is for the stop's entry.
        outcome.error = StopOf(cancelled).what();
        outcome.stopped = true;
        outcome.sent = cancelled.sent();
        return outcome;
    } catch (const std::exception& error) {
        outcome.take(client.answer());
        // The answer, cut short or unread, cannot tell whether the server took it.
        FailTransfer(title, error,
                     WithWhatReached(error.what(), outcome, kWhat, Verdict::ByAnswer));
    }
    outcome.take(client.answer());
    if (const std::string logFailure = TraceAnswer(title, {outcome.body}); !logFailure.empty()) {
        // The log that could take the answer also learns that the run failed.
        // The answer came whole: it tells whether the server took the notification.
        const std::string answer = FailureAfterAnswer(outcome.answeredBy, outcome.statusCode,
                                                      outcome.statusText, logFailure);
        outcome.error = AnswerReportsError(outcome.body)
                            ? answer + "; the server's answer reports an error (\"Erreur\")"
                            : WithWhatReached(answer, outcome, kWhat);
        try {
            TraceOutcomeFailure(title, outcome.error, outcome.body);
        } catch (const std::exception&) {
            // The log that failed fails again; the first failure is the one to report.
        }
        throw TraceLogError(outcome.error);
    }
    outcome.ok = !AnswerReportsError(outcome.body);
    if (!outcome.ok) {
        // Said to a person: the body itself stays in the outcome and the log.
        outcome.error = ShownAnswer(outcome.body);
    }
    return outcome;
}

}  // namespace tavrel
