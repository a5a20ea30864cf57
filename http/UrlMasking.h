#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The URL as it may be shown or written anywhere: its whole user info (the user name, which is
// often an API token, and the password) becomes "****", so "https://user:secret@host/x" and
// "https://TOKEN@host/x" read "https://****@host/x"; the rest stays as given. In a text the
// client cannot parse as a URL, everything between the scheme and the last "@" is masked, so
// that no form of user info shows.
std::string MaskUrlUserInfo(std::string_view url);

// Where MaskUrlUserInfo puts its "****": the bytes of the user info, none when there is none.
struct UserInfoSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};
std::optional<UserInfoSpan> FindUserInfo(std::string_view url);

}  // namespace tavrel
