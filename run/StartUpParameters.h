#pragma once

#include <QString>

// What the command line gave, read once: the run's parameters, and the message that refuses them
// when they are incomplete or name a missing file. The run and its transfers are given this; the
// window's labels only show it.
struct StartUpParameters {
    qsizetype argumentCount = 0;  // the program's name not counted
    bool complete = false;        // three arguments or more: the labels show them
    QString url;                  // as given; the transfers use it
    QString shownUrl;             // as the label shows it, any password masked
    QString message;
    QString file;
    bool noFile = false;  // the file argument is the keyword NOFILE, in any letter case
    QString refusal;      // empty when the run may go ahead
};
