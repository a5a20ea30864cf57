#include "CommandLine.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "ControlEscape.h"
#include "NoFileKeyword.h"
#include "PathText.h"
#include "UrlMasking.h"

namespace {

// Asked of the system with the name's own bytes, which a file named in Latin-1 needs.
bool FileExists(const QString& path) {
    // With an error code passed, exists returns false instead of throwing, so a path that cannot
    // be examined counts as missing.
    std::error_code error;
    return std::filesystem::exists(tavrel::NativePath(path), error);
}

// A byte of the argument that is no part of UTF-8, as PathText carries it: a lone U+DC80 to
// U+DCFF.
std::optional<unsigned char> EscapedByte(const QString& text, qsizetype i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0xDC80 || c > 0xDCFF || (i > 0 && text.at(i - 1).isHighSurrogate())) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(c - 0xDC00);
}

QString Hex(unsigned char byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// The URL with each such byte written as its escape (%E9), for the window: never the byte
// itself, which no text can show.
QString UrlForShowing(const QString& url) {
    QString shown;
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (const std::optional<unsigned char> byte = EscapedByte(url, i)) {
            shown += QLatin1Char('%') + Hex(*byte);
        } else {
            shown += url.at(i);
        }
    }
    return shown;
}

// A URL typed in a Latin-1 terminal is bytes that are not UTF-8: sent as text they would come
// out as other bytes, so the run is refused, saying which byte and how to write it. Empty when
// the URL is UTF-8 throughout.
QString RefusalOfUrl(const QString& url) {
    qsizetype position = 1;  // in bytes, as the user typed them
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (const std::optional<unsigned char> byte = EscapedByte(url, i)) {
            return QString::fromUtf8("l'URL n'est pas écrite en UTF-8 : l'octet 0x") + Hex(*byte) +
                   QString::fromUtf8(" (position %1) doit s'écrire %").arg(position) + Hex(*byte);
        }
        // The UTF-8 bytes of this UTF-16 unit; a surrogate is half of a four-byte character.
        const char16_t c = url.at(i).unicode();
        position += c < 0x80 ? 1 : (c < 0x800 || QChar::isSurrogate(c)) ? 2 : 3;
    }
    return {};
}

}  // namespace

StartUpParameters ReadCommandLine(const QStringList& arguments) {
    StartUpParameters parameters;
    parameters.argumentCount = arguments.size();
    if (arguments.size() < 3) {
        parameters.refusal = QString::fromUtf8(
            "Erreur dans les paramètres - utilisation : ProjectTavrel urlforsynchro messageinfo "
            "filetosend");
        return parameters;
    }
    parameters.complete = true;
    parameters.url = arguments.at(0);
    parameters.shownUrl = QString::fromStdString(
        tavrel::MaskUrlUserInfo(UrlForShowing(arguments.at(0)).toStdString()));
    // Shown, logged and reported as one line, whatever control bytes it was given.
    parameters.message =
        QString::fromStdString(tavrel::EscapeControls(arguments.at(1).toStdString()));
    parameters.file = arguments.at(2);
    parameters.noFile = IsNoFileKeyword(parameters.file);
    parameters.refusal = RefusalOfUrl(arguments.at(0));
    if (!parameters.refusal.isEmpty()) {
        return parameters;
    }
    // Only the first missing file is reported.
    for (qsizetype ii = 2; ii < arguments.size(); ++ii) {
        const QString& argument = arguments.at(ii);
        if (!IsNoFileKeyword(argument) && !FileExists(argument)) {
            parameters.refusal =
                QStringLiteral("le fichier ") + argument + QStringLiteral(" n'existe pas ");
            if (IsNearNoFileKeyword(argument)) {
                // Said after the message, which stays as it is.
                parameters.refusal +=
                    QString::fromUtf8("(pour n'envoyer aucun fichier, écrivez NOFILE)");
            }
            break;
        }
    }
    return parameters;
}
