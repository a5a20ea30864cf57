#pragma once

#include <QString>

// The URL as the window shows it: the password the client would send from it is replaced by
// "****", so that "https://user:secret@host/x" reads "https://user:****@host/x".
QString MaskUrlPassword(const QString& url);
