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
