#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QLabel;
class QProgressBar;

// What a progress report shows, as plain functions of the widgets they change.

// "1.5 KB/2.0 MB": the bytes read so far and the total, each in its largest fitting unit.
QString ProgressText(qint64 position, qint64 total);

// Shows ProgressText in the label, as plain text. The label is sized once for a total, to fit
// the widest text its reports can show, and given a text only when the text changes: a report
// then lays nothing out again, and only the label is repainted.
void ShowProgressText(QLabel* label, qint64 position, qint64 total);

// Moves the bar to the percentage (100 or more: full), drawn at the next paint, not animated.
void ShowProgressBar(QProgressBar* bar, int percent);

namespace tavrel::seams {

// Stands in for the pause that follows every progress report (milliseconds), so that the
// benchmark can time each pause as it really lasts, or leave it out; an empty function
// restores the real sleep.
void SetProgressPause(std::function<void(int milliseconds)> pause);

}  // namespace tavrel::seams
