// The full path the system makes of a path, as the checked writes and the temporary files'
// clean-up hand it to the system's calls.
#include "FileTestSupport.h"
#include "SystemPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using SystemPathTest = file_test::InFreshDir;

#ifdef _WIN32

// Compares SystemPath's result as text with expected paths, part of them built from the current
// directory because drive and folder differ between machines. The Windows half goes through the
// kinds of root and the prefix that long paths take; the other half checks a relative and an
// absolute path.
TEST_F(SystemPathTest, KeepsEveryRootWindowsKnows) {
    const std::wstring here = fs::current_path().wstring();
    const std::wstring drive = here.substr(0, 2);  // "C:"
    // With its backslash this adds 301 characters, which takes any root past MAX_PATH (260).
    const std::wstring deep = L"\\" + std::wstring(300, L'd');
    const struct {
        const wchar_t* name;
        std::wstring path;
        std::wstring full;
    } cases[] = {
        {L"relative", L"data.json", here + L"\\data.json"},
        {L"drive", drive + L"\\Exports\\data.json", drive + L"\\Exports\\data.json"},
        {L"rooted on the current drive", L"\\Exports\\data.json", drive + L"\\Exports\\data.json"},
        {L"UNC", L"\\\\fileserver\\exports\\data.json", L"\\\\fileserver\\exports\\data.json"},
        {L"UNC with slashes", L"//fileserver/exports/data.json",
         L"\\\\fileserver\\exports\\data.json"},
        {L"\\\\?\\", L"\\\\?\\Z:\\exports\\data.json", L"\\\\?\\Z:\\exports\\data.json"},
        {L"\\\\?\\UNC\\", L"\\\\?\\UNC\\fileserver\\exports\\data.json",
         L"\\\\?\\UNC\\fileserver\\exports\\data.json"},
        {L"\\\\.\\", L"\\\\.\\Z:\\exports\\..\\data.json", L"\\\\.\\Z:\\data.json"},
        {L"long on a drive", drive + deep, L"\\\\?\\" + drive + deep},
        {L"long UNC", L"\\\\fileserver\\exports" + deep, L"\\\\?\\UNC\\fileserver\\exports" + deep},
        {L"long \\\\.\\", L"\\\\.\\Z:" + deep, L"\\\\?\\Z:" + deep},
    };
    for (const auto& c : cases) {
        // Going through fs::path narrows the wide label, which a narrow stream can't print as
        // text.
        EXPECT_EQ(tavrel::SystemPath(c.path), c.full) << fs::path(c.name).string();
    }
    // An empty path stays empty and doesn't turn into the current directory.
    EXPECT_EQ(tavrel::SystemPath(fs::path()), std::wstring());
}

#else

TEST_F(SystemPathTest, MakesRelativePathsFull) {
    EXPECT_EQ(tavrel::SystemPath("data.json"), (fs::current_path() / "data.json").native());
    EXPECT_EQ(tavrel::SystemPath("/srv/export/data.json"), "/srv/export/data.json");
}

#endif

}  // namespace
