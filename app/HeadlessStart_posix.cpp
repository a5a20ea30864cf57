// The display servers that DISPLAY and WAYLAND_DISPLAY name, asked before the toolkit is.
#include <QtGlobal>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessStart.h"
#include "WaylandDisplay.h"
#include "X11Display.h"

DisplaySurroundings ReadDisplaySurroundings() {
    DisplaySurroundings surroundings;
    surroundings.qtPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    surroundings.x11Display = qEnvironmentVariable("DISPLAY");
    surroundings.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    // With a platform set, no server is asked and the answers stay at Yes, which ChooseHeadless
    // does not read, as it returns on qtPlatform first.
    if (surroundings.qtPlatform.isEmpty()) {
        std::vector<std::function<bool()> > probes;
        if (!surroundings.x11Display.isEmpty()) {
            // The name is captured by value because a probe that hangs goes on running after this
            // function has returned.
            probes.push_back([display = surroundings.x11Display.toLocal8Bit().toStdString()] {
                return X11DisplayAnswers(display);
            });
        }
        if (!surroundings.waylandDisplay.isEmpty()) {
            probes.push_back([display = surroundings.waylandDisplay.toLocal8Bit().toStdString()] {
                return WaylandDisplayAnswers(display);
            });
        }
        const std::vector<ProbeAnswer> answers = ProbeWithin(probes, kDisplayAnswerBound);
        // Answers come in the order the probes were added, so next moves on only for a display
        // that was asked: with WAYLAND_DISPLAY alone set, answers[0] is Wayland's.
        std::size_t next = 0;
        if (!surroundings.x11Display.isEmpty()) {
            surroundings.x11Answer = answers[next++];
        }
        if (!surroundings.waylandDisplay.isEmpty()) {
            surroundings.waylandAnswer = answers[next++];
        }
    }
    return surroundings;
}
