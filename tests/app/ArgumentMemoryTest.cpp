// The URL's user info overwritten where the system shows the program's command line: the
// argument area keeps its size and every other argument its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgumentMemory.h"

namespace {

// Arguments laid out as the system lays them out: one after the other, each ending in NUL.
struct ArgumentArea {
    explicit ArgumentArea(const std::vector<std::string>& arguments) {
        for (const std::string& argument : arguments) {
            bytes += argument;
            bytes += '\0';
        }
        std::size_t at = 0;
        for (const std::string& argument : arguments) {
            argv.push_back(bytes.data() + at);
            at += argument.size() + 1;
        }
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(argv.size()) - 1; }

    std::string bytes;
    std::vector<char*> argv;
};

TEST(ArgumentMemory, TheUrlsUserInfoIsOverwrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "only the same user and administrators read a command line on Windows";
#else
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string url;
        std::string area;  // the URL's bytes and its NUL, afterwards
    } cases[] = {
        {"user and password", "http://user:s3cret@host/x?a=1",
         "http://****@host/x?a=1\0\0\0\0\0\0\0\0"s},
        {"a token alone", "https://TOKEN@host/", "https://****@host/\0\0"s},
        {"exactly four bytes", "http://ab:c@host/", "http://****@host/\0"s},
        {"shorter than the mask", "http://a:b@host/", "http://***@host/\0"s},
        {"no user info", "http://host:8080/a@b", "http://host:8080/a@b\0"s},
        // "user:" reads as a scheme here, as it does to the client.
        {"no URL at all", "user:s3cret@host", "user:****@host\0\0\0"s},
    };
    for (const auto& c : cases) {
        ArgumentArea area({"ProjectTavrel", c.url, "Nightly", "NOFILE"});
        HideUrlUserInfo(area.argc(), area.argv.data());
        EXPECT_EQ(area.bytes, "ProjectTavrel\0"s + c.area + "Nightly\0NOFILE\0"s) << c.name;
        EXPECT_EQ(std::string(area.argv[2]), "Nightly") << c.name;
    }
    ArgumentArea alone({"ProjectTavrel"});
    HideUrlUserInfo(alone.argc(), alone.argv.data());
    EXPECT_EQ(alone.bytes, "ProjectTavrel\0"s);
#endif
}

}  // namespace
