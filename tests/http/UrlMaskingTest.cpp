// The URL as shown masks the user info exactly as the client reads it: a backslash after the
// scheme's slashes is the first byte of the user name to the client, so it is masked with it.
#include <gtest/gtest.h>

#include <string>

#include "UrlMasking.h"

namespace {

// The user name is as secret as the password: API tokens travel as the user name, and a
// percent-encoded colon hides a password inside it.
TEST(UrlMasking, MasksTheWholeUserInfo) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://user:pw@host/p", "https://****@host/p"},
        {"https://TOKEN@host/", "https://****@host/"},
        {"http://u%3aSECRET@host/", "http://****@host/"},
        {"http://u%3ASECRET@host:81/", "http://****@host:81/"},
        {"http://user:p:w@host:81/p?q=a@b", "http://****@host:81/p?q=a@b"},
        {"http://us%40er:p%40w@host", "http://****@host"},
        {"http://user@host/a:b@c", "http://****@host/a:b@c"},
        {"http://user;auth=x:pw@host/", "http://****@host/"},
        {"http://:pw@host/", "http://****@host/"},
        {"http://host:80/x?u=a:b@c", "http://host:80/x?u=a:b@c"},
        {"http://@host/", "http://@host/"},
        {"http://user:@host", "http://****@host"},
        {"http://tok en@host/", "http://****@host/"},
        {"not a url", "not a url"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::MaskUrlUserInfo(c.url), c.shown) << c.url;
    }
}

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
