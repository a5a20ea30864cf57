/*
 * Builds the text answered to a lone request for help or the version. HelpOrVersionText recognises
 * the argument; UsageText then puts together the synopsis, the arguments and the exit codes from
 * the tables in usage, with fixed paragraphs between, and ListEntry lays out each table row in two
 * columns. Nothing is printed here: the text goes back to the caller.
 */
#include "HelpAndVersion.h"

#include <QStringList>

#include "Usage.h"

namespace {

constexpr int kWidth = 79;

QString VersionText() {
    // TAVREL_VERSION has to be a string literal, since QStringLiteral works on literals alone.
    return QStringLiteral("ProjectTavrel %1\n").arg(QStringLiteral(TAVREL_VERSION));
}

// One entry of a list: its name in a column of its own, its meaning wrapped beside it.
QString ListEntry(const usage::Entry& entry, int nameWidth) {
    const QString indent(2 + nameWidth + 2, QLatin1Char(' '));
    QString text = QStringLiteral("  ") + QString::fromUtf8(entry.name).leftJustified(nameWidth) +
                   QStringLiteral("  ");
    // leftJustified pads but does not cut, so a long name overruns its column: with a width of 13
    // the indent is 17, a name of 14 letters gives 18, and the meaning then starts on the next
    // line.
    if (text.size() > indent.size()) {
        text = QStringLiteral("  ") + QString::fromUtf8(entry.name) + QLatin1Char('\n') + indent;
    }
    qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n')) + 1;
    bool first = true;
    for (const QString& word : QString::fromUtf8(entry.meaning).split(QLatin1Char(' '))) {
        // The 1 is the space before the word: with 70 characters on the line, a word of 8 makes 79
        // and stays, one of 9 would make 80 and wraps.
        if (!first && text.size() - lineStart + 1 + word.size() > kWidth) {
            text += QLatin1Char('\n') + indent;
            // The indent counts as part of the new line, as the width test expects.
            lineStart = text.size() - indent.size();
        } else if (!first) {
            text += QLatin1Char(' ');
        }
        text += word;
        first = false;
    }
    return text + QLatin1Char('\n');
}

QString List(std::span<const usage::Entry> entries, int nameWidth) {
    QString text;
    for (const usage::Entry& entry : entries) {
        text += ListEntry(entry, nameWidth);
    }
    return text;
}

QString UsageText() {
    QString text;
    const auto synopsis = usage::Synopsis();
    for (std::size_t i = 0; i < synopsis.size(); ++i) {
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                QString::fromUtf8(synopsis[i]) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\n"
        "Pushes one data file, or one notification, to a web endpoint: shows its window, waits\n"
        "about five seconds, performs the transfer, logs the server's answer and closes itself\n"
        "about ten seconds later.\n"
        "\n");
    text += List(usage::Arguments(), 13);
    text += QStringLiteral("\nExit codes:\n");
    text += List(usage::ExitCodes(), 13);
    text += QStringLiteral(
        "\n"
        "Logs, in the working directory: LogYYYYMMDD.log (every entry of the day) and\n"
        "TavrelResults.log (the latest answer alone).\n"
        "\n"
        "Proxies: http_proxy, https_proxy, all_proxy, no_proxy (and on Windows the system's\n"
        "proxy settings). Without a display the run goes headless by itself;\n"
        "QT_QPA_PLATFORM=offscreen asks for it.\n"
        "\n"
        "Manual: man ProjectTavrel, or ProjectTavrel.txt beside the Windows program.\n");
    return text;
}

}  // namespace

std::optional<QString> HelpOrVersionText(const QStringList& arguments) {
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const QString& argument = arguments.front();
    if (argument == QLatin1String("--version")) {
        return VersionText();
    }
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
        IsSystemHelpSwitch(argument)) {
        return UsageText();
    }
    return std::nullopt;
}
