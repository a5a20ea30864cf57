#pragma once

#include <string>

#include "TransferOutcome.h"

// How a run ended, for the places administrators look beside the logs (the Windows event log,
// the systemd journal): its kind, which the exit code tells too, and the outcome's own words, as
// the logs have them.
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
};

// The words of a JSON post's outcome as its entries have them: the results line and the answer,
// or the failure.
std::string JsonPostWords(const tavrel::TransferOutcome& outcome);

// The words of a notification's outcome: the answer, as its entry has it.
std::string NotificationWords(const tavrel::TransferOutcome& outcome);

// The words of a failure that left a handler, as its entry has them.
std::string FailureWords(const std::string& error);

// Two entries' words, one after the other (a transfer's, then a stop's that came after it).
std::string FollowedBy(const std::string& first, const std::string& then);

// Where a run stood when a stop (or a close that abandoned work) came, as its entry tells it.
struct StopPicture {
    // How far the outermost transfer in flight that had sent anything had got; none: Nothing.
    tavrel::SentSoFar sent;
    // Some transfer's outcome is in the logs already.
    bool outcomeLogged = false;
    // Transfers in flight abandoned besides the one `sent` tells of, having sent nothing.
    int abandonedUploads = 0;
    int abandonedOthers = 0;
};

// The stop's entry: "stopped by SIGTERM before the transfer: nothing was sent", "... during the
// transfer: ...", "... after the transfer had ended; its outcome is the entry before", and the
// transfers in flight it abandoned.
std::string StopWords(const std::string& by, const StopPicture& picture);
