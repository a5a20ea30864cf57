#include "SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "ProxyAddress.h"
#include "ProxyRules.h"

namespace tavrel {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string Narrow(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The system's words for a WinHTTP error, and its number.
std::string Describe(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = ::FormatMessageW(flags, ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                                          reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length != 0 ? Narrow(buffer) : std::string();
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    const std::string number = "WinHTTP error " + std::to_string(error);
    return text.empty() ? number : text + " (" + number + ")";
}

// The strings WinHTTP hands out belong to the caller; each is freed here, whatever path the
// lookup took.
struct UserSettings {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    ~UserSettings() {
        ::GlobalFree(config.lpszAutoConfigUrl);
        ::GlobalFree(config.lpszProxy);
        ::GlobalFree(config.lpszProxyBypass);
    }
};
struct ProxyInfo {
    WINHTTP_PROXY_INFO info{};
    ~ProxyInfo() {
        ::GlobalFree(info.lpszProxy);
        ::GlobalFree(info.lpszProxyBypass);
    }
};

// One session for the whole process, so that WinHTTP can keep what it fetched and detected.
HINTERNET AutoProxySession() {
    static std::once_flag once;
    static HINTERNET session = nullptr;
    std::call_once(once, [] {
        session = ::WinHttpOpen(L"ProjectTavrel", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    });
    return session;
}

// Most networks publish no automatic configuration: once detection found none, the process
// stops asking, as each attempt costs a DHCP and a DNS round.
std::atomic<bool> detectionFoundNothing{false};

std::vector<std::string> FixedProxies(const std::string& list, const std::string& bypass,
                                      const std::string& scheme, const std::string& host,
                                      const std::string& port) {
    if (list.empty() || WindowsBypassMatches(bypass, scheme, host, port)) {
        return {};
    }
    return ProxiesFromWindowsList(list, scheme);
}

// The proxies a configuration script (or the one detection finds) gives for the URL; nullopt
// when there was no answer, with the reason in problem when it is worth telling.
std::optional<std::vector<std::string>> AutomaticProxies(const std::string& url,
                                                         const std::string& scheme,
                                                         const wchar_t* scriptUrl, bool detect,
                                                         std::string& problem) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect && !detectionFoundNothing) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (scriptUrl != nullptr && *scriptUrl != L'\0') {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl;
    }
    if (options.dwFlags == 0) {
        return std::nullopt;
    }
    // The script's server may ask who is fetching it, as an intranet server does.
    options.fAutoLogonIfChallenged = TRUE;

    const HINTERNET session = AutoProxySession();
    if (session == nullptr) {
        problem =
            "the automatic proxy configuration could not be used: " + Describe(::GetLastError());
        return std::nullopt;
    }
    ProxyInfo answer;
    if (!::WinHttpGetProxyForUrl(session, Wide(url).c_str(), &options, &answer.info)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_WINHTTP_AUTODETECTION_FAILED) {
            detectionFoundNothing = true;
        }
        if (scriptUrl != nullptr && *scriptUrl != L'\0') {
            // The script's URL is a setting like any other: no credential or token shows.
            problem = "the proxy configuration script " + ShownSettingUrl(Narrow(scriptUrl)) +
                      " could not be used: " + Describe(error);
        } else if (error != ERROR_WINHTTP_AUTODETECTION_FAILED) {
            problem = "automatic proxy detection failed: " + Describe(error);
        }
        return std::nullopt;
    }
    if (answer.info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY ||
        answer.info.lpszProxy == nullptr) {
        return std::vector<std::string>{};  // the script said DIRECT
    }
    return ProxiesFromWindowsList(Narrow(answer.info.lpszProxy), scheme);
}

}  // namespace

SystemProxyAnswer SystemProxiesFor(const std::string& url, const std::string& scheme,
                                   const std::string& host, const std::string& port) {
    SystemProxyAnswer answer;
    UserSettings user;
    const bool userHasSettings =
        ::WinHttpGetIEProxyConfigForCurrentUser(&user.config) &&
        (user.config.fAutoDetect || user.config.lpszAutoConfigUrl != nullptr ||
         user.config.lpszProxy != nullptr);
    if (userHasSettings) {
        if (auto proxies = AutomaticProxies(url, scheme, user.config.lpszAutoConfigUrl,
                                            user.config.fAutoDetect != FALSE, answer.problem)) {
            answer.proxies = std::move(*proxies);
            return answer;
        }
        // Without an automatic answer the user's fixed proxy serves, as for browsers.
        answer.proxies = FixedProxies(Narrow(user.config.lpszProxy),
                                      Narrow(user.config.lpszProxyBypass), scheme, host, port);
        return answer;
    }

    // No user settings (a service account, say): the machine's WinHTTP setting.
    ProxyInfo machine;
    if (::WinHttpGetDefaultProxyConfiguration(&machine.info) &&
        machine.info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        answer.proxies = FixedProxies(Narrow(machine.info.lpszProxy),
                                      Narrow(machine.info.lpszProxyBypass), scheme, host, port);
    }
    return answer;
}

}  // namespace tavrel
