#include "RunOutcome.h"

#include <algorithm>

#include "AnswerRules.h"
#include "ControlEscape.h"

namespace {

// An answer can be as large as the server likes; the event log takes about 31,000 characters a
// text and the journal 48 kB a line. The logs keep it whole.
constexpr std::size_t kAnswerShown = 2000;

// As the logs write it: "<br>" is a line break there.
std::string AsLogged(std::string text) {
    for (std::size_t at = text.find("<br>"); at != std::string::npos;
         at = text.find("<br>", at + 2)) {
        text.replace(at, 4, "\r\n");
    }
    return text;
}

// As the logs write it, with the server's control bytes escaped; only as much of the answer as
// is shown is looked at.
std::string Shown(std::string_view answer) {
    std::string text;
    std::size_t at = 0;
    while (at < answer.size() && text.size() <= kAnswerShown) {
        const std::size_t tag = std::min(answer.find("<br>", at), answer.size());
        // A little more than is shown, so that the cut below falls past where this stops.
        const std::size_t taken = std::min(tag - at, kAnswerShown + 4);
        text += tavrel::EscapeControls(answer.substr(at, taken));
        at += taken;
        if (at == tag && at < answer.size()) {
            text += "\r\n";
            at += 4;
        }
    }
    if (at >= answer.size() && text.size() <= kAnswerShown) {
        return text;
    }
    // Cut between two characters, never inside one's UTF-8 bytes.
    std::size_t cut = kAnswerShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();  // the half of a line break
    }
    return text + "\r\n[... " + std::to_string(answer.size()) +
           " bytes in all; the daily log holds the whole answer]";
}

}  // namespace

std::string JsonPostWords(const tavrel::TransferOutcome& outcome) {
    if (!outcome.error.empty()) {
        return AsLogged(tavrel::FailureText(outcome.error));
    }
    return tavrel::ResultsLine(outcome.statusText, outcome.statusCode) + "\r\n" +
           Shown(outcome.body);
}

std::string NotificationWords(const tavrel::TransferOutcome& outcome) {
    return Shown(outcome.body);
}

std::string FailureWords(const std::string& error) {
    return AsLogged(tavrel::FailureText(error));
}

std::string FollowedBy(const std::string& first, const std::string& then) {
    if (first.empty()) {
        return then;
    }
    return then.empty() ? first : first + "\r\n" + then;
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
        words += " after the transfer had ended; its outcome is the entry before";
    } else {
        // Nothing of any transfer went out: that covers every one in flight too.
        return words + " before the transfer: nothing was sent";
    }
    return words + Abandoned(picture.abandonedUploads, picture.abandonedOthers);
}
