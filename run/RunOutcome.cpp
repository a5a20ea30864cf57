#include "RunOutcome.h"

#include <algorithm>

#include "AnswerRules.h"
#include "ControlEscape.h"
#include "NextSteps.h"

namespace {

// "; its answer: \"...\"", or nothing for an empty answer.
std::string AnswerWords(std::string_view body) {
    const std::string excerpt = tavrel::AnswerExcerpt(body);
    return excerpt.empty() ? std::string() : "; its answer: " + excerpt;
}

}  // namespace

std::string JsonPostWords(const tavrel::TransferOutcome& outcome) {
    if (!outcome.error.empty()) {
        // As the trace log took the failure's entry and handed it back.
        return outcome.failureEntry;
    }
    std::string words =
        tavrel::AnswerLine(outcome) + "; " +
        tavrel::WhatReached(outcome.sent, outcome.statusCode, outcome.answeredBy, "the data");
    if (outcome.statusCode != 200) {
        if (const std::string retry = tavrel::RetryAfterWords(outcome.retryAfter); !retry.empty()) {
            words += "; " + retry;
        }
    }
    return words + AnswerWords(outcome.body);
}

std::string NotificationWords(const tavrel::TransferOutcome& outcome) {
    std::string words = std::string(tavrel::PartyWords(outcome.answeredBy)) + " answered " +
                        std::to_string(outcome.statusCode);
    if (!outcome.statusText.empty()) {
        words += ' ';
        words += tavrel::EscapeControls(outcome.statusText);
    }
    if (tavrel::AnswerReportsError(outcome.body)) {
        words += " with an error (\"Erreur\" in its answer)";
    }
    const std::string excerpt = tavrel::AnswerExcerpt(outcome.body);
    return words + (excerpt.empty() ? ", with an empty answer" : ": " + excerpt);
}

std::string JsonPostSummary(const tavrel::TransferOutcome& outcome) {
    return outcome.error.empty() ? tavrel::AnswerLine(outcome) : FailureSummary(outcome.error);
}

std::string NotificationSummary(const tavrel::TransferOutcome& outcome) {
    const std::string excerpt = tavrel::AnswerExcerpt(outcome.body);
    std::string summary =
        excerpt.empty() ? std::string("an empty answer") : "the answer " + excerpt;
    return tavrel::AnswerReportsError(outcome.body) ? summary + ", which reports an error"
                                                    : summary;
}

std::string UploadSummary(const tavrel::TransferOutcome& outcome) {
    return outcome.ok ? NotificationSummary(outcome) : FailureSummary(outcome.error);
}

std::string FailureSummary(const std::string& error) {
    return "it failed: " + tavrel::EscapeControls(error);
}

std::string FollowedBy(const std::string& first, const std::string& then) {
    if (first.empty()) {
        return then;
    }
    return then.empty() ? first : first + "; then: " + then;
}

namespace {

std::string DuringWords(const tavrel::SentSoFar& sent) {
    using Stage = tavrel::SentSoFar::Stage;
    switch (sent.stage) {
        case Stage::Part:
            return " during the transfer: part of the request was sent (" +
                   std::to_string(sent.bodySent) + " of the " + std::to_string(sent.bodySize) +
                   " bytes of its body); the server may have part of it";
        case Stage::Whole:
            return " during the transfer: the whole request was sent and no answer had come; the "
                   "server may have all of it";
        case Stage::Answered:
            return " during the transfer: the server had begun its answer; it has all of the "
                   "request";
        case Stage::Nothing:
            break;
    }
    return " before the transfer: nothing was sent";
}

std::string Abandoned(int uploads, int others) {
    std::string words;
    const int all = uploads + others;
    if (all == 0) {
        return words;
    }
    if (all == 1) {
        return uploads == 1 ? "; an upload in progress was abandoned before anything of it was sent"
                            : "; a transfer in progress was abandoned before anything of it was "
                              "sent";
    }
    return "; " + std::to_string(all) + (uploads == all ? " uploads" : " transfers") +
           " in progress were abandoned before anything of them was sent";
}

}  // namespace

std::string StopWords(const std::string& by, const StopPicture& picture) {
    std::string words = "stopped by " + by;
    if (picture.sent.stage != tavrel::SentSoFar::Stage::Nothing) {
        words += DuringWords(picture.sent);
    } else if (picture.outcomeLogged) {
        // The results file holds this entry alone: it names the outcome it leaves standing.
        words += " after the transfer had ended; its outcome stands";
        if (!picture.outcome.empty()) {
            words += ": " + picture.outcome;
        }
    } else {
        // Nothing of any transfer went out: that covers every one in flight too.
        return words + " before the transfer: nothing was sent";
    }
    return words + Abandoned(picture.abandonedUploads, picture.abandonedOthers);
}
