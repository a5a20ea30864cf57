#pragma once

#include <string>

#include "TransferOutcome.h"

// How a run ended, for the places administrators look beside the logs (standard error, the
// Windows event log, the systemd journal): its kind, which the exit code tells too, and the
// outcome's own words in one line: a failure's as its entry has them; for an answer, what it
// means for the data and its first line.
struct RunOutcome {
    enum class Kind {
        Succeeded,           // exit code 0
        Failed,              // exit code 1
        Stopped,             // a signal, a console event, a log-off or a close request ended it
        CommandLineRefused,  // exit code 2: too few arguments, or a file that does not exist
        NoCommandLine,       // exit code 2 with no argument at all: started for manual use
    };

    Kind kind = Kind::Failed;
    std::string text;
    std::string message;    // messageinfo; empty when the command line gave none
    std::string maskedUrl;  // urlforsynchro, its user info masked; empty when not given
    std::string exitWords;  // "exit code 1", "ended by SIGTERM"
};

// The words of a JSON post's outcome: its failure as the trace log handed its entry back, or its
// results line, what the answer means for the data, and the answer's first line.
std::string JsonPostWords(const tavrel::TransferOutcome& outcome);

// The words of a notification's outcome: how the server answered, and the answer's first line.
std::string NotificationWords(const tavrel::TransferOutcome& outcome);

// Two outcomes' words, one after the other (a transfer's, then an error that ended the run).
std::string FollowedBy(const std::string& first, const std::string& then);

// What a transfer's logged outcome was, for a stop that comes after it: "Results: OK - 200",
// "the answer \"OK\"", "it failed: ...".
std::string JsonPostSummary(const tavrel::TransferOutcome& outcome);
std::string NotificationSummary(const tavrel::TransferOutcome& outcome);
std::string UploadSummary(const tavrel::TransferOutcome& outcome);
std::string FailureSummary(const std::string& error);

// Where a run stood when a stop (or a close that abandoned work) came, as its entry tells it.
struct StopPicture {
    // How far the outermost transfer in flight that had sent anything had got; none: Nothing.
    tavrel::SentSoFar sent;
    // Some transfer's outcome is in the logs already, and what it was (JsonPostSummary...).
    bool outcomeLogged = false;
    std::string outcome;
    // Transfers in flight abandoned besides the one `sent` tells of, having sent nothing.
    int abandonedUploads = 0;
    int abandonedOthers = 0;
};

// The stop's entry: "stopped by SIGTERM before the transfer: nothing was sent", "... during the
// transfer: ...", "... after the transfer had ended; its outcome stands: Results: OK - 200",
// and the transfers in flight it abandoned.
std::string StopWords(const std::string& by, const StopPicture& picture);
