// window-probe: looks at a running program's window from outside, for the display check
// (check-display.sh). It waits for a visible top-level window with the given title, lets it paint,
// saves a picture of its client area when asked, then prints, tab-separated, one line each:
//   dpi      <dots per inch the window is shown at>
//   window   <left> <top> <width> <height>            (with its frame, screen pixels)
//   client   <left> <top> <width> <height>            (client area, screen pixels)
// Usage: window-probe.exe TITLE TIMEOUT_SECONDS [PICTURE.bmp]
#include <windows.h>

#include <cstdio>

namespace {

// Saves what the screen shows of RECT as a 24-bit bottom-up BMP file.
bool SavePicture(const RECT& rect, const wchar_t* path) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int stride = (width * 3 + 3) & ~3;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool saved = false;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;  // "BM"
        header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
        header.bfSize = header.bfOffBits + static_cast<DWORD>(stride * height);
        if (FILE* out = _wfopen(path, L"wb")) {
            saved = std::fwrite(&header, sizeof(header), 1, out) == 1 &&
                    std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                    std::fwrite(pixels, static_cast<size_t>(stride) * height, 1, out) == 1;
            saved = std::fclose(out) == 0 && saved;
        }
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

HWND WaitForWindow(const wchar_t* title, int timeoutSeconds) {
    for (int waited = 0; waited < timeoutSeconds * 10; ++waited) {
        HWND window = FindWindowW(nullptr, title);
        if (window && IsWindowVisible(window)) {
            return window;
        }
        Sleep(100);
    }
    return nullptr;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 3) {
        std::fprintf(stderr, "usage: window-probe TITLE TIMEOUT_SECONDS [PICTURE.bmp]\n");
        return 2;
    }
    const int timeout = _wtoi(args[2]);
    // Screen pixels as they are, not scaled back to 96 dots per inch for an unaware program.
    SetProcessDPIAware();
    const HWND window = WaitForWindow(args[1], timeout);
    if (!window) {
        std::fprintf(stderr, "no visible window with that title within %d s\n", timeout);
        return 1;
    }
    // Let the program finish its first paint (slow under Wine on a busy machine), well before
    // the run's transfer at five seconds changes the window.
    Sleep(2000);

    RECT frame;
    GetWindowRect(window, &frame);
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x, origin.y);
    // The client area only: the frame is the window manager's (none under a bare X server).
    if (count > 3 && !SavePicture(client, args[3])) {
        std::fprintf(stderr, "could not save the picture\n");
        return 1;
    }
    HDC screen = GetDC(window);
    std::printf("dpi\t%d\n", GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(window, screen);
    std::printf("window\t%ld\t%ld\t%ld\t%ld\n", frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top);
    std::printf("client\t%ld\t%ld\t%ld\t%ld\n", client.left, client.top, client.right - client.left,
                client.bottom - client.top);
    std::fflush(stdout);
    return 0;
}
