// The usage and the exit codes are written once, in the program; the manual page, the README and
// the operator's guide must say the same, so a code added or reworded in one place and not the
// others fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <string>
#include <vector>

#include "Usage.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

QStringList SourceLines(const char* relative) {
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/") + QLatin1String(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The lines after the first one that is `heading`, up to the next line starting with `stop`.
QStringList Section(const QStringList& lines, const QString& heading, const QString& stop) {
    const qsizetype start = lines.indexOf(heading);
    EXPECT_GE(start, 0) << heading.toStdString();
    QStringList section;
    for (qsizetype i = start + 1; start >= 0 && i < lines.size(); ++i) {
        if (lines[i].startsWith(stop)) {
            break;
        }
        section.append(lines[i]);
    }
    return section;
}

// A Markdown table's rows whose first cell is code: that code and the second cell.
Rows MarkdownRows(const QStringList& section) {
    static const QRegularExpression row(QStringLiteral(R"(^\| `([^`]+)` \| (.*?) \|$)"));
    Rows rows;
    for (const QString& line : section) {
        if (const auto match = row.match(line); match.hasMatch()) {
            rows.emplace_back(match.captured(1).toStdString(), match.captured(2).toStdString());
        }
    }
    return rows;
}

// A manual page's tagged paragraphs (.TP, then the tag in bold or italics, then its text).
Rows ManualRows(const QStringList& section) {
    Rows rows;
    for (qsizetype i = 0; i + 1 < section.size(); ++i) {
        if (section[i] != QLatin1String(".TP")) {
            continue;
        }
        QString tag = section[i + 1].mid(3);
        tag.remove(QLatin1Char('"'));
        QStringList text;
        for (i += 2; i < section.size() && !section[i].startsWith(QLatin1Char('.')); ++i) {
            text.append(section[i]);
        }
        --i;
        rows.emplace_back(tag.toStdString(), text.join(QLatin1Char(' ')).toStdString());
    }
    return rows;
}

Rows Expected(std::span<const usage::Entry> entries, bool asSentence) {
    Rows rows;
    for (const usage::Entry& entry : entries) {
        std::string meaning = entry.meaning;
        if (asSentence) {
            meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
            meaning += '.';
        }
        rows.emplace_back(entry.name, meaning);
    }
    return rows;
}

std::vector<std::string> Names(const Rows& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.first);
    }
    return names;
}

TEST(UsageDocs, ExitCodesSayTheSameEverywhere) {
    const QStringList readme =
        Section(SourceLines("README.md"), QStringLiteral("## Exit codes"), QStringLiteral("#"));
    EXPECT_EQ(MarkdownRows(readme), Expected(usage::ExitCodes(), false)) << "README.md";

    const QStringList manual = Section(SourceLines("docs/ProjectTavrel.1"),
                                       QStringLiteral(".SH EXIT STATUS"), QStringLiteral(".SH"));
    EXPECT_EQ(ManualRows(manual), Expected(usage::ExitCodes(), true)) << "docs/ProjectTavrel.1";
}

TEST(UsageDocs, CommandLineSaysTheSameEverywhere) {
    const QStringList guide = Section(SourceLines("docs/operations.md"),
                                      QStringLiteral("## The command line"), QStringLiteral("## "));
    // Its first fenced block is the synopsis, line for line.
    const qsizetype open = guide.indexOf(QStringLiteral("```"));
    ASSERT_GE(open, 0);
    const qsizetype close = guide.indexOf(QStringLiteral("```"), open + 1);
    ASSERT_GT(close, open);
    std::vector<std::string> synopsis;
    for (qsizetype i = open + 1; i < close; ++i) {
        synopsis.push_back(guide[i].toStdString());
    }
    const auto source = usage::Synopsis();
    EXPECT_EQ(synopsis, std::vector<std::string>(source.begin(), source.end()));
    EXPECT_EQ(Names(MarkdownRows(guide)), Names(Expected(usage::Arguments(), false)))
        << "docs/operations.md";

    const QStringList manual = Section(SourceLines("docs/ProjectTavrel.1"),
                                       QStringLiteral(".SH ARGUMENTS"), QStringLiteral(".SH"));
    EXPECT_EQ(Names(ManualRows(manual)), Names(Expected(usage::Arguments(), false)))
        << "docs/ProjectTavrel.1";
}

}  // namespace
