#include "CommandLine.h"

#include <filesystem>
#include <system_error>

#include "NoFileKeyword.h"
#include "PathText.h"
#include "UrlMasking.h"

namespace {

// Asked of the system with the name's own bytes, which a file named in Latin-1 needs.
bool FileExists(const QString& path) {
    std::error_code error;
    return std::filesystem::exists(tavrel::NativePath(path), error);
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
    parameters.shownUrl =
        QString::fromStdString(tavrel::MaskUrlUserInfo(arguments.at(0).toStdString()));
    parameters.message = arguments.at(1);
    parameters.file = arguments.at(2);
    parameters.noFile = IsNoFileKeyword(parameters.file);
    // Only the first missing file is reported.
    for (qsizetype ii = 2; ii < arguments.size(); ++ii) {
        const QString& argument = arguments.at(ii);
        if (!IsNoFileKeyword(argument) && !FileExists(argument)) {
            parameters.refusal =
                QStringLiteral("le fichier ") + argument + QStringLiteral(" n'existe pas ");
            break;
        }
    }
    return parameters;
}
