#include <windows.h>

#include <string>

#include "HelpAndVersion.h"

namespace {

// Standard output handed over by whoever started the program (a redirection, a pipe).
bool WriteToGivenOutput(const QString& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
        return false;
    }
    if (GetFileType(out) == FILE_TYPE_CHAR) {
        // A console: wide characters, whatever its code page.
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        if (WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
            return true;
        }
    }
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    return WriteFile(out, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
           0;
}

// A GUI program gets no console of its own; the one it was typed in is its parent's.
bool WriteToParentConsole(const QString& text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        // The prompt came back when the program started: begin on a line of its own.
        const std::wstring wide = L"\r\n" + text.toStdWString();
        DWORD count = 0;
        written = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &count,
                                nullptr) != 0;
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

}  // namespace

bool IsSystemHelpSwitch(const QString& argument) {
    return argument == QLatin1String("/?");
}

void ShowHelpOrVersion(const QString& text) {
    if (WriteToGivenOutput(text) || WriteToParentConsole(text)) {
        return;
    }
    const std::wstring wide = text.toStdWString();
    MessageBoxW(nullptr, wide.c_str(), L"ProjectTavrel", MB_OK | MB_ICONINFORMATION);
}
