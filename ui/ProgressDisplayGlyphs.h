#pragma once

#include <QChar>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRawFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

class QEvent;
class QLabel;
class QStyle;

// Paints the progress label's text from glyphs shaped once, instead of laying the text out and
// shaping it again at every paint: after the pause that follows each report, that layout is
// the largest part of what a report costs. It takes over only where it gives exactly the label's
// own pixels: Attach compares both paintings of every sample, and any text, font, size or state it
// was not proven for is left to the label itself.
class ProgressGlyphs : public QObject {
  public:
    // A child of the label, watching its paints.
    explicit ProgressGlyphs(QLabel* label);

    // Takes over the label's painting if, for every sample, the glyphs paint what the label
    // paints itself (the label then shows the last sample); otherwise leaves the label alone.
    // Returns whether it took over. Called again, it proves the label as it is then.
    bool Attach(const QStringList& samples);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };

    // The line's height, the glyphs of the text learnt; nothing if it cannot be painted from
    // its glyphs alone.
    std::optional<qreal> Learn(const QString& text);
    // Whether the label is as it was when the glyphs were proven.
    bool Unchanged() const;
    bool Paint(const QString& text);

    QPointer<QLabel> FLabel;
    QRawFont FFont;
    QFont FLabelFont;
    QSize FSize;
    Qt::Alignment FAlignment;
    int FMargin = 0;
    int FIndent = 0;
    const QStyle* FStyle = nullptr;
    QPointF FFirst;   // the first glyph's place in the layout
    QPointF FOrigin;  // and in the label
    QHash<QChar, Glyph> FGlyphs;
    bool FActive = false;
};
