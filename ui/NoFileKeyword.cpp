#include "NoFileKeyword.h"

#include <QLatin1String>

// The keyword is compared after ASCII upper-casing only, so no other script's letters match it.
bool IsNoFileKeyword(const QString& argument) {
    static const QLatin1String keyword("NOFILE");
    if (argument.size() != keyword.size()) {
        return false;
    }
    for (qsizetype i = 0; i < argument.size(); ++i) {
        char16_t c = argument.at(i).unicode();
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
        if (c != static_cast<char16_t>(keyword.at(i).unicode())) {
            return false;
        }
    }
    return true;
}
