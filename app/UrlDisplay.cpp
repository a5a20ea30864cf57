#include "UrlDisplay.h"

#include "HttpClient.h"

QString MaskUrlPassword(const QString& url) {
    return QString::fromStdString(tavrel::MaskUrlPassword(url.toStdString()));
}
