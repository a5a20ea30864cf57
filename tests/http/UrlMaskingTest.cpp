// The URL as shown masks the user info exactly as the client reads it: a backslash after the
// scheme's slashes is the first byte of the user name to the client, so it is masked with it.
#include <gtest/gtest.h>

#include <string>

#include "UrlMasking.h"

namespace {

TEST(UrlMasking, ABackslashOpeningTheUserInfoIsMaskedWithIt) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        // The client sends "\bob" as the user name.
        {"https://\\bob:S3cr3tPW@host.test/x", "https://****@host.test/x"},
        {"https://\\\\bob@host.test/", "https://****@host.test/"},
        // No URL to the client: backslashes may stand for slashes, everything up to "@" goes.
        {"https:\\\\bob:S3cr3tPW@host.test/", "https:\\\\****@host.test/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::MaskUrlUserInfo(c.url), c.shown) << c.url;
    }
}

}  // namespace
