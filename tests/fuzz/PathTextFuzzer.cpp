// Names as text and back, from any bytes a POSIX name can hold: the text of a name gives the
// same bytes back, whatever they are; where Qt reads the bytes as UTF-8 the text is Qt's, and
// where Qt refuses them the text carries at least one escaped byte. The one-line copy's name
// beside a data file never is the data file's own.
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "PathText.h"
#include "SideCopyPath.h"

namespace {

using tavrel::fuzz::Printable;

bool IsEscape(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A name is a C string: it ends at a NUL.
    std::string bytes(tavrel::fuzz::AsText(data, size));
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    const std::string where = Printable(bytes);

    const QString text = tavrel::PathText(bytes.c_str());
    FUZZ_CHECK(tavrel::NativePath(text).native() == bytes,
               where + " came back as " + Printable(tavrel::NativePath(text).native()));
    const std::filesystem::path path(bytes);
    FUZZ_CHECK(tavrel::PathText(path) == text, where);

    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString qt =
        utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const bool escaped = std::any_of(text.begin(), text.end(), IsEscape);
    if (!utf8.hasError()) {
        FUZZ_CHECK(text == qt, where);
    } else {
        FUZZ_CHECK(escaped, where + ": Qt refuses it, the text has no escape");
    }

    if (!bytes.empty()) {
        const std::filesystem::path copy = tavrel::SideCopyPath(path);
        FUZZ_CHECK(copy != path && copy.parent_path() == path.parent_path(),
                   where + ": the copy is " + Printable(copy.native()));
    }
    return 0;
}
