#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

// Placeholder until the large-text view lands.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
public:
    explicit TextView(QWidget* parent = nullptr);
    void setUtf8(QByteArray bytes);
    QByteArray utf8() const { return bytes_; }
    void setPlainText(const QString& text) { setUtf8(text.toUtf8()); }
    QString toPlainText() const;

private:
    QByteArray bytes_;
};
