#pragma once

#include <QString>

// What the program's surroundings say about showing a window, read before the toolkit starts.
struct DisplaySurroundings {
    QString qtPlatform;      // QT_QPA_PLATFORM as set, empty when not
    QString x11Display;      // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY
    bool windows = false;  // the program runs on Windows
    // Windows only: the process's window station is one a person can see. A scheduled task
    // that runs whether the user is logged on or not gets one nobody can see.
    bool visibleWindowStation = true;
    // DISPLAY names an X server that accepts a connection (a stale DISPLAY, inherited by a
    // service or left by a closed ssh session, names none).
    bool x11DisplayOpens = true;
};

// The toolkit platform the program must choose itself, and why; an empty platform leaves the
// choice to the toolkit (and to QT_QPA_PLATFORM).
struct HeadlessChoice {
    QString platform;
    QString notice;  // for standard error
};

// With no display to open (no DISPLAY and no WAYLAND_DISPLAY on Linux, or only a DISPLAY whose
// server cannot be reached; a window station nobody sees on Windows) the toolkit would abort or
// wait for a person who cannot exist: the program then runs headless, as with
// QT_QPA_PLATFORM=offscreen. A platform the user chose always stands.
HeadlessChoice ChooseHeadless(const DisplaySurroundings& surroundings);

// The surroundings of this process.
DisplaySurroundings ReadDisplaySurroundings();

// Applies the choice before the toolkit starts and says so on standard error.
void ApplyHeadlessChoice(const HeadlessChoice& choice);

// Keeps the toolkit's notices that mean nothing to an operator off standard error: headless as
// root, every run would otherwise mail cron a warning that XDG_RUNTIME_DIR is not set.
void SilenceToolkitNoise();
