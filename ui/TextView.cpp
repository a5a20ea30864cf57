#include "TextView.h"

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {}
void TextView::setUtf8(QByteArray bytes) { bytes_ = std::move(bytes); }
QString TextView::toPlainText() const { return QString::fromUtf8(bytes_); }
