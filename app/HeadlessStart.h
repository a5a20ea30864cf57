#pragma once

#include <QString>
#include <chrono>

#include "DisplayProbe.h"

// How long a display server has to answer before the run goes on without it.
constexpr std::chrono::milliseconds kDisplayAnswerBound{2000};

// What the program's surroundings say about showing a window, read before the toolkit starts.
struct DisplaySurroundings {
    QString qtPlatform;      // QT_QPA_PLATFORM as set, empty when not
    QString x11Display;      // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY
    bool windows = false;    // the program runs on Windows
    // Windows only: the process's window station is one a person can see. A scheduled task
    // that runs whether the user is logged on or not gets one nobody can see.
    bool visibleWindowStation = true;
    // Whether the server each variable names answered within kDisplayAnswerBound (a stale
    // DISPLAY, inherited by a service or left by a closed ssh session, names none; a stopped X
    // server or a dead forwarding may accept and never answer). Asked only when set.
    ProbeAnswer x11Answer = ProbeAnswer::Yes;
    ProbeAnswer waylandAnswer = ProbeAnswer::Yes;
};

// The toolkit platform the program must choose itself, and why; an empty platform leaves the
// choice to the toolkit (and to QT_QPA_PLATFORM).
struct HeadlessChoice {
    QString platform;
    QString notice;  // for standard error
    // For standard error if the toolkit ends up headless all the same: a platform list whose
    // first choice this toolkit lacks (a Wayland compositor, and Qt without its Wayland plugin).
    QString fallbackNotice;
};

// With no display to open (no DISPLAY and no WAYLAND_DISPLAY on Linux, or only servers that
// cannot be reached or do not answer in time; a window station nobody sees on Windows) the
// toolkit would abort, hang, or wait for a person who cannot exist: the program then runs
// headless, as with QT_QPA_PLATFORM=offscreen. Where one of two displays answers, the toolkit
// is sent to that one. A platform the user chose always stands.
HeadlessChoice ChooseHeadless(const DisplaySurroundings& surroundings);

// The surroundings of this process; the display servers named are asked, with a bound.
DisplaySurroundings ReadDisplaySurroundings();

// Applies the choice before the toolkit starts and says so on standard error.
void ApplyHeadlessChoice(const HeadlessChoice& choice);

// Once the toolkit has started: says so if it went headless after all.
void ReportToolkitFallback(const HeadlessChoice& choice);

// Keeps the toolkit's notices that mean nothing to an operator off standard error: headless as
// root, every run would otherwise mail cron a warning that XDG_RUNTIME_DIR is not set.
void SilenceToolkitNoise();
