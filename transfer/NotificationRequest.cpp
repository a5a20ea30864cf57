#include "HttpClient.h"
#include "TForm1.h"
#include "TraceLog.h"

bool TForm1::HttpSend(const QString& AURL, const QString& AMessage) {
    const std::string title = AMessage.toStdString();
    std::string XStr;
    try {
        tavrel::HttpClient client;
        client.setFollowRedirects(true);
        XStr = client.get(AURL.toStdString(), {200});
    } catch (const std::exception& error) {
        // The results file must tell this run failed, not keep an older run's answer.
        traceFailure(title, error);
        throw;
    }
    tavrel::TraceLog(title, XStr);
    return XStr.find("Erreur") == std::string::npos;
}
