#include "TemporaryName.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <string>

namespace tavrel {
namespace {

constexpr std::size_t kLongestName = 255;

// Cuts UTF-8 text to at most `size` bytes without splitting a character. In UTF-16, as Windows
// counts, a name never has more units than it has UTF-8 bytes, so the bound holds there too.
std::string CutAtCharacter(const std::string& text, std::size_t size) {
    if (text.size() <= size) {
        return text;
    }
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return text.substr(0, size);
}

// The target's name, shortened where needed, then ".<hash of the name>" + `tail` + ".tmp".
std::filesystem::path WithSuffix(const std::filesystem::path& target, const QByteArray& tail) {
    const std::u8string name8 = target.filename().u8string();
    const std::string name(name8.begin(), name8.end());
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256)
            .toHex()
            .left(8);
    const std::string suffix = (QByteArray(".") + hash + tail + ".tmp").toStdString();
    const std::string temporary = CutAtCharacter(name, kLongestName - suffix.size()) + suffix;
    return target.parent_path() / std::u8string(temporary.begin(), temporary.end());
}

}  // namespace

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    return WithSuffix(target, {});
}

std::filesystem::path FreshTemporaryPathFor(const std::filesystem::path& target) {
    const quint32 random = QRandomGenerator::system()->generate();
    return WithSuffix(target, "." + QByteArray::number(random, 16).rightJustified(8, '0'));
}

}  // namespace tavrel
