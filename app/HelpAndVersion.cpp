/*
 * Maps the argument list to the text that answers it, or to nothing when the run should go on as
 * usual. It neither prints nor exits, so the caller decides where the text goes. Both texts end
 * with a line break and can be written as they are.
 */
#include "HelpAndVersion.h"

namespace {

// TAVREL_VERSION must expand to a string literal, since QStringLiteral builds the string at
// compile time.
QString VersionText() {
    return QStringLiteral("ProjectTavrel %1\n").arg(QStringLiteral(TAVREL_VERSION));
}

// The exit codes, waiting times and log names are written out by hand here, so a change in the
// program's behaviour needs the same change in this text.
QString UsageText() {
    return QStringLiteral(
        "Usage: ProjectTavrel urlforsynchro messageinfo filetosend\n"
        "       ProjectTavrel --help | -h | --version\n"
        "\n"
        "Pushes one data file, or one notification, to a web endpoint: shows its window, waits\n"
        "about five seconds, performs the transfer, logs the server's answer and closes itself\n"
        "about ten seconds later.\n"
        "\n"
        "  urlforsynchro  the URL to call, http or https (its user info is never shown)\n"
        "  messageinfo    free text naming the run; the title of every log entry\n"
        "  filetosend     the data file to post as one-line JSON (a one-line .json copy is\n"
        "                 written beside it), or NOFILE to only send a GET to the URL\n"
        "\n"
        "Exit codes:\n"
        "  0  the transfer ran and succeeded\n"
        "  1  the transfer failed, or the window was closed before it ran\n"
        "  2  the command line was refused\n"
        "  a run stopped by SIGTERM, SIGINT or SIGHUP logs the stop and ends by that signal\n"
        "  (Windows: 0xC000013A for a console's Ctrl+C, Ctrl+Break or close)\n"
        "\n"
        "Logs, in the working directory: LogYYYYMMDD.log (every entry of the day) and\n"
        "TavrelResults.log (the latest answer alone).\n"
        "\n"
        "Proxies: http_proxy, https_proxy, all_proxy, no_proxy (and on Windows the system's\n"
        "proxy settings). Without a display the run goes headless by itself;\n"
        "QT_QPA_PLATFORM=offscreen asks for it.\n"
        "\n"
        "Manual: man ProjectTavrel, or ProjectTavrel.txt beside the Windows program.\n");
}

}  // namespace

std::optional<QString> HelpOrVersionText(const QStringList& arguments) {
    // The count is checked first, which also makes front() valid below.
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const QString& argument = arguments.front();
    // Comparisons are exact and case-sensitive: "--Help" yields nothing and is treated as an
    // ordinary argument.
    if (argument == QLatin1String("--version")) {
        return VersionText();
    }
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        return UsageText();
    }
#ifdef _WIN32
    if (argument == QLatin1String("/?")) {
        return UsageText();
    }
#endif
    return std::nullopt;
}
