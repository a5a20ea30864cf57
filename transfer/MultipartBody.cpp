/*
 * Builds the text that surrounds the file in a one-part multipart/form-data body and the header
 * value that announces it. The same boundary has to go to MultipartHead, MultipartTail and
 * MultipartContentType, since a receiver finds the part by it. The body is the head, the raw file
 * bytes and the tail, in that order.
 */
#include "MultipartBody.h"

#include <QRandomGenerator>

#include <cstdio>

namespace tavrel {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

std::string MultipartBoundary(quint32 random) {
    // Eight digits and the terminating zero. Short numbers are padded, so 0xBEEF gives
    // "0000beef_multipart_boundary".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random));
    return std::string(digits) + "_multipart_boundary";
}

quint32 RandomBoundaryNumber() {
    return QRandomGenerator::global()->bounded(quint32{0xFFFFFF});
}

std::string MultipartHead(std::string_view boundary, std::string_view fieldName,
                          std::string_view fileName) {
    std::string head;
    head.append("--").append(boundary).append(kCrLf);
    head.append("Content-Disposition: form-data; name=\"")
        .append(EscapeDispositionValue(fieldName))
        .append("\"; filename=\"")
        .append(EscapeDispositionValue(fileName))
        .append("\"")
        .append(kCrLf);
    head.append("Content-Type: application/octet-string").append(kCrLf).append(kCrLf);
    return head;
}

std::string MultipartTail(std::string_view boundary) {
    std::string tail;
    // The leading CR LF belongs to the delimiter, so the receiver does not count it as part of the
    // file.
    tail.append(kCrLf).append("--").append(boundary).append("--").append(kCrLf);
    return tail;
}

std::string EscapeDispositionValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\r':
                escaped += "%0D";
                break;
            case '\n':
                escaped += "%0A";
                break;
            case '"':
                escaped += "%22";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string FileNamePart(std::string_view path) {
    // The last separator of any kind wins: "C:\docs/a.txt" and "C:a.txt" both give "a.txt". A path
    // that ends in a separator gives an empty name.
    const auto cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string MultipartContentType(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

}  // namespace tavrel
