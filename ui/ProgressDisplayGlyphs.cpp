#include "ProgressDisplayGlyphs.h"

#include <QEvent>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QTextLine>
#include <cmath>
#include <optional>
#include <vector>

#include "PlainText.h"

ProgressGlyphs::ProgressGlyphs(QLabel* label) : QObject(label), FLabel(label) {
    label->installEventFilter(this);
}

bool ProgressGlyphs::Attach(const QStringList& samples) {
    FActive = false;
    FGlyphs.clear();
    FFont = QRawFont();
    FLabelFont = FLabel->font();
    FSize = FLabel->size();
    FAlignment = FLabel->alignment();
    FMargin = FLabel->margin();
    FIndent = FLabel->indent();
    FStyle = FLabel->style();
    if (FLabel->frameWidth() != 0 || !Unchanged()) {
        return false;
    }
    qreal lineHeight = 0;
    for (const QString& sample : samples) {
        const std::optional<qreal> height = Learn(sample);
        if (!height) {
            return false;
        }
        lineHeight = *height;
    }
    // Where the label itself puts the line: the contents less the margin, the line centred in
    // them as the alignment asks. Its rounding is not ours to know, so each way is tried and the
    // pixels decide.
    const QRect inside = FLabel->contentsRect().adjusted(FMargin, FMargin, -FMargin, -FMargin);
    const qreal centred = inside.y() + (inside.height() - lineHeight) / 2;
    for (const qreal top :
         {centred, std::floor(centred), std::round(centred), std::ceil(centred)}) {
        FOrigin = QPointF(inside.x(), top) + FFirst;
        bool same = true;
        for (const QString& sample : samples) {
            SetPlainText(FLabel, sample);
            FActive = false;
            const QImage own = FLabel->grab().toImage();
            FActive = true;
            const QImage ours = FLabel->grab().toImage();
            if (own != ours) {
                same = false;
                break;
            }
        }
        if (same) {
            return true;
        }
    }
    FActive = false;
    return false;
}

std::optional<qreal> ProgressGlyphs::Learn(const QString& text) {
    QTextLayout layout(text, FLabelFont, FLabel);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return std::nullopt;
    }
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // One font, one glyph a character: anything else (a fallback font, a ligature, text of
    // another direction) is the layout's to do.
    if (runs.size() != 1) {
        return std::nullopt;
    }
    const QGlyphRun& run = runs.front();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (indexes.size() != text.size() || positions.size() != text.size() || text.isEmpty()) {
        return std::nullopt;
    }
    if (!FFont.isValid()) {
        FFont = run.rawFont();
        FFirst = positions.front();
    } else if (run.rawFont() != FFont || positions.front() != FFirst) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character whose glyph or advance depends on its neighbours (kerning) cannot be
        // painted from its glyph alone.
        Glyph glyph{indexes[i], -1};
        if (i + 1 < text.size()) {
            glyph.advance = positions[i + 1].x() - positions[i].x();
        }
        if (positions[i].y() != FFirst.y()) {
            return std::nullopt;
        }
        auto known = FGlyphs.find(text[i]);
        if (known == FGlyphs.end()) {
            FGlyphs.insert(text[i], glyph);
        } else if (known->index != glyph.index) {
            return std::nullopt;
        } else if (glyph.advance >= 0) {
            if (known->advance >= 0 && known->advance != glyph.advance) {
                return std::nullopt;
            }
            known->advance = glyph.advance;
        }
    }
    return line.height();
}

bool ProgressGlyphs::Unchanged() const {
    return FLabel->font() == FLabelFont && FLabel->size() == FSize &&
           FLabel->alignment() == FAlignment && FLabel->margin() == FMargin &&
           FLabel->indent() == FIndent && FLabel->style() == FStyle && FLabel->isEnabled() &&
           FLabel->layoutDirection() == Qt::LeftToRight && FLabel->textFormat() == Qt::PlainText;
}

bool ProgressGlyphs::Paint(const QString& text) {
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto known = FGlyphs.constFind(text[i]);
        if (known == FGlyphs.constEnd() || (i + 1 < text.size() && known->advance < 0)) {
            return false;
        }
        indexes.push_back(known->index);
        positions.push_back(QPointF(x, 0));
        x += known->advance;
    }
    QGlyphRun run;
    run.setRawFont(FFont);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    QPainter painter(FLabel);
    // The pen the label's own painting takes for enabled text.
    painter.setPen(FLabel->palette().color(FLabel->foregroundRole()));
    painter.drawGlyphRun(FOrigin, run);
    return true;
}

bool ProgressGlyphs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || watched != FLabel || !FActive || !Unchanged()) {
        return false;
    }
    const QString text = FLabel->text();
    return !text.isEmpty() && Paint(text);
}
