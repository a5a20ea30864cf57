#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

// Sets and removes environment variables for one test and puts every one back as it was when
// the guard ends, whatever the test did in between.
class EnvironmentGuard {
  public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() {
        // Newest first, so a variable changed twice ends with its value from before the first.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                put(it->first.c_str(), *it->second);
            } else {
                remove(it->first.c_str());
            }
        }
    }

    void set(const char* name, const std::string& value) {
        remember(name);
        put(name, value);
    }
    void unset(const char* name) {
        remember(name);
        remove(name);
    }

  private:
    static void put(const char* name, const std::string& value) {
#ifdef _WIN32
        ::_putenv_s(name, value.c_str());
#else
        ::setenv(name, value.c_str(), 1);
#endif
    }
    static void remove(const char* name) {
#ifdef _WIN32
        ::_putenv_s(name, "");  // an empty value removes the variable
#else
        ::unsetenv(name);
#endif
    }
    void remember(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Starts a test from no proxy variable at all, whatever the machine running it has set.
class NoProxyVariables : public EnvironmentGuard {
  public:
    NoProxyVariables() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unset(name);
        }
    }
};

}  // namespace tavrel::test
