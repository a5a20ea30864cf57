#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

namespace tavrel {

// Eight lower-case hex digits of random (expected below 0xFFFFFF) + "_multipart_boundary".
std::string MultipartBoundary(quint32 random);

// A fresh number for MultipartBoundary, below 0xFFFFFF.
quint32 RandomBoundaryNumber();

// Everything of the body that comes before the file's bytes: the boundary line and the
// headers of the one file part, up to and including the empty line.
std::string MultipartHead(std::string_view boundary, std::string_view fieldName,
                          std::string_view fileName);

// Everything that follows the file's bytes: CR LF and the closing boundary line.
std::string MultipartTail(std::string_view boundary);

// Makes a value safe inside the quotes of Content-Disposition the way browsers do:
// CR, LF and '"' become %0D, %0A and %22; every other byte stays as it is.
std::string EscapeDispositionValue(std::string_view value);

// The file name of a path written with '/', '\\' or a drive colon, on every platform.
std::string FileNamePart(std::string_view path);

// The request's Content-Type header value.
std::string MultipartContentType(std::string_view boundary);

}  // namespace tavrel
