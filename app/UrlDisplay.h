#pragma once

#include <QString>

// The URL as it may be shown: a password in its user info is replaced by "****", so that
// "https://user:secret@host/x" reads "https://user:****@host/x". Anything else is unchanged.
QString MaskUrlPassword(const QString& url);
