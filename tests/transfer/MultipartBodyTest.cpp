/*
 * Pins the exact text that frames a file in a multipart/form-data body. A number becomes the
 * boundary, which must read the same in the head, the tail and the content type, or the receiver
 * cannot find the part. Field and file names are escaped inside the head.
 */
#include "MultipartBody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MultipartBody, HeadAndTailBytes) {
    const std::string b = "00abcdef_multipart_boundary";
    EXPECT_EQ(tavrel::MultipartHead(b, "file", "data.txt"),
              "--00abcdef_multipart_boundary\r\n"
              "Content-Disposition: form-data; name=\"file\"; filename=\"data.txt\"\r\n"
              "Content-Type: application/octet-string\r\n"
              "\r\n");
    // The leading CR LF belongs to the delimiter, not to the file's content; the two closing
    // dashes mark the end of the body.
    EXPECT_EQ(tavrel::MultipartTail(b), "\r\n--00abcdef_multipart_boundary--\r\n");
    EXPECT_EQ(tavrel::MultipartContentType(b),
              "multipart/form-data; boundary=00abcdef_multipart_boundary");
}

TEST(MultipartBody, HeadEscapesFieldAndFileName) {
    // A raw quote would end the quoted value early, and a raw CR LF would start a new header line.
    EXPECT_EQ(tavrel::MultipartHead("B", "a\"b", "x\r\ny.txt"),
              "--B\r\n"
              "Content-Disposition: form-data; name=\"a%22b\"; filename=\"x%0D%0Ay.txt\"\r\n"
              "Content-Type: application/octet-string\r\n"
              "\r\n");
}

TEST(MultipartBody, EscapeDispositionValue) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A percent sign passes unchanged, so the escaping cannot be reversed: a quote and a literal
    // %22 both come out as %22.
    const Case cases[] = {
        {"", ""},
        {"plain name.txt", "plain name.txt"},
        {"say \"hi\"", "say %22hi%22"},
        {"a\rb\nc", "a%0Db%0Ac"},
        {"v\xc3\xa9hicule \xe2\x82\xac", "v\xc3\xa9hicule \xe2\x82\xac"},
        {"%22 ; \\ '", "%22 ; \\ '"},  // only the three bytes are touched
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::EscapeDispositionValue(c.in), c.out) << c.in;
    }
}

TEST(MultipartBody, FileNamePart) {
    struct Case {
        std::string path;
        std::string name;
    };
    // The name starts after the last slash, backslash or colon, whatever the platform; a path
    // ending in a separator gives an empty name.
    const Case cases[] = {
        {"C:\\dir\\f.txt", "f.txt"},
        {"/a/b/c.json", "c.json"},
        {"C:f.txt", "f.txt"},
        {"plain", "plain"},
        {"dir/", ""},
        {"a\\b/c\\d.bin", "d.bin"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::FileNamePart(c.path), c.name) << c.path;
    }
}

TEST(MultipartBody, BoundaryIsEightLowerCaseHexDigits) {
    struct Case {
        quint32 number;
        std::string boundary;
    };
    // 0xABCDEF has six digits, so two zeros pad it to eight.
    const Case cases[] = {
        {0, "00000000_multipart_boundary"},
        {0xABCDEF, "00abcdef_multipart_boundary"},
        {0xFFFFFE, "00fffffe_multipart_boundary"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::MultipartBoundary(c.number), c.boundary);
    }
}

TEST(MultipartBody, RandomBoundaryNumberStaysBelowLimit) {
    // The numbers are random, so this samples the exclusive limit: 0xFFFFFE is the largest
    // allowed.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_LT(tavrel::RandomBoundaryNumber(), 0xFFFFFFu);
    }
}

}  // namespace
