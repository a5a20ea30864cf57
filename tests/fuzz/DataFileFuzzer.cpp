// The data file's reader end to end, from a file holding the input: its byte-order mark against
// Qt's, its text against Qt's reading of the same bytes, with the line breaks taken out as the
// line rules say, and a file that is not the UTF-16 its mark says refused at Qt's byte.
#include <QFile>
#include <QStringConverter>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ByteOrderMark.h"
#include "FileError.h"
#include "FuzzSupport.h"
#include "JsonSourceReader.h"
#include "LineOracles.h"
#include "TextOracles.h"

namespace {

using tavrel::TextEncoding;
using tavrel::fuzz::Printable;

// One file in memory for the whole run, rewritten for each input.
int DataFile() {
    static const int fd = [] {
        const int created = memfd_create("data.txt", 0);
        if (created < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return created;
    }();
    return fd;
}

void Write(std::string_view bytes) {
    const int fd = DataFile();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        std::perror("writing the data file");
        std::abort();
    }
}

// Qt's reading of the mark. Qt also knows UTF-32's marks, which the program does not read: the
// little-endian one starts with UTF-16's and is taken as that, the big-endian one is no mark.
TextEncoding QtMark(std::string_view bytes) {
    const auto found =
        QStringConverter::encodingForData(QByteArrayView(bytes.data(), bytes.size()));
    if (!found) {
        return TextEncoding::Unmarked;
    }
    switch (*found) {
        case QStringConverter::Utf8:
            return TextEncoding::Utf8;
        case QStringConverter::Utf16LE:
        case QStringConverter::Utf32LE:
            return TextEncoding::Utf16LittleEndian;
        case QStringConverter::Utf16BE:
            return TextEncoding::Utf16BigEndian;
        default:
            return TextEncoding::Unmarked;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tavrel::fuzz::AsText(data, size);
    const std::string where = Printable(bytes);

    const tavrel::ByteOrderMark mark = tavrel::FindByteOrderMark(bytes);
    FUZZ_CHECK(mark.encoding == QtMark(bytes), where);
    const std::size_t markLength[] = {0, 3, 2, 2};
    FUZZ_CHECK(mark.length == markLength[static_cast<int>(mark.encoding)], where);

    // The text as Qt reads it, then the line rules.
    std::string text(bytes.substr(mark.length));
    std::optional<std::uint64_t> error;
    if (mark.encoding == TextEncoding::Utf16LittleEndian ||
        mark.encoding == TextEncoding::Utf16BigEndian) {
        const auto qt =
            tavrel::fuzz::QtReadsUtf16(text, mark.encoding == TextEncoding::Utf16BigEndian);
        text = qt.utf8;
        if (qt.error) {
            error = *qt.error + mark.length;
        }
    }

    Write(bytes);
    QFile file;
    if (!file.open(DataFile(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        tavrel::fuzz::Fail("open", file.errorString().toStdString());
    }
    try {
        const tavrel::JsonSource source = tavrel::ReadJsonSource(file, QStringLiteral("data.txt"));
        FUZZ_CHECK(!error,
                   where + " read although Qt refuses it at byte " + std::to_string(*error));
        const std::string_view body(source.body.constData(),
                                    static_cast<std::size_t>(source.body.size()));
        FUZZ_CHECK(body == tavrel::oracle::RemoveLineBreaks(text),
                   where + " gave " + Printable(body));
        FUZZ_CHECK(source.linesTextLength == tavrel::oracle::LinesTextLength(text), where);
        const auto starts = tavrel::fuzz::LineStarts(text);
        FUZZ_CHECK(source.lines.count() == static_cast<qint64>(starts.size()), where);
        for (std::size_t line = 0; line < starts.size(); ++line) {
            FUZZ_CHECK(source.lines.start(static_cast<qint64>(line)) == starts[line], where);
        }
    } catch (const tavrel::FileError& refused) {
        const std::string expected = "at byte " + std::to_string(error.value_or(~0ull)) + ": ";
        FUZZ_CHECK(error && std::string_view(refused.what()).find(expected) != std::string::npos,
                   where + " refused: " + refused.what());
    }
    return 0;
}
