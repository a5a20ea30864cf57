#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// A byte count in the largest fitting unit (Bytes, KB, MB, GB; 1 KB = 1024 bytes), with the
// locale's group and decimal separators and one decimal for every unit but bytes.
QString FormatSize(qint64 Size, const QLocale& locale = QLocale());

// pos as a whole percentage of total (> 0), an exact half going to the even neighbour.
int ProgressPercent(qint64 pos, qint64 total);
