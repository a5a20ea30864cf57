// window-probe: reports the geometry of a running program's window from outside, for the
// display check (check-display.sh). It waits for a visible top-level window with the given
// title, saves a picture of its client area when asked, then prints, tab-separated, one line each:
//   dpi      <dots per inch the window is shown at>
//   window   <left> <top> <width> <height>            (with its frame, screen pixels)
//   client   <left> <top> <width> <height>            (client area, screen pixels)
//   element  <depth> <control type> <automation id> <left> <top> <width> <height> <name>
// the last for every element of the window's UI Automation tree, depth first (the window itself
// at depth 0). Qt widgets have no window handles of their own; UI Automation is how any outside
// tool sees them.
// Usage: window-probe.exe TITLE TIMEOUT_SECONDS [PICTURE.bmp]
// Built with MinGW-w64 on its own (no Qt): the UI Automation client functions are looked up at
// run time, as MinGW ships no import library for them.
#include <windows.h>
// windows.h must come first.
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DECLARE_HANDLE(UiaNode);

// The UI Automation client API's structures (UIAutomationCoreApi.h of the Windows SDK).
struct UiaTrueCondition {
    int conditionType;  // ConditionType_True
};
struct UiaCacheRequest {
    UiaTrueCondition* viewCondition;
    int scope;
    int* properties;
    int propertyCount;
    int* patterns;
    int patternCount;
    int elementMode;
};

constexpr int kConditionTrue = 0;
constexpr int kTreeScopeElement = 1;
constexpr int kElementModeFull = 1;
constexpr int kNavigateNextSibling = 1;
constexpr int kNavigateFirstChild = 3;
constexpr int kBoundingRectangle = 30001;
constexpr int kControlType = 30003;
constexpr int kName = 30005;
constexpr int kAutomationId = 30011;

using NodeFromHandleFn = HRESULT(WINAPI*)(HWND, UiaNode*);
using NavigateFn = HRESULT(WINAPI*)(UiaNode, int, UiaTrueCondition*, UiaCacheRequest*, SAFEARRAY**,
                                    BSTR*);
using GetPropertyValueFn = HRESULT(WINAPI*)(UiaNode, int, VARIANT*);
using NodeFromVariantFn = HRESULT(WINAPI*)(VARIANT*, UiaNode*);

struct Uia {
    NodeFromHandleFn nodeFromHandle = nullptr;
    NavigateFn navigate = nullptr;
    GetPropertyValueFn getPropertyValue = nullptr;
    NodeFromVariantFn nodeFromVariant = nullptr;
};

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    // One element per line, whatever the text holds.
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

std::string StringProperty(const Uia& uia, UiaNode node, int property) {
    VARIANT value;
    VariantInit(&value);
    std::string text;
    if (SUCCEEDED(uia.getPropertyValue(node, property, &value)) && value.vt == VT_BSTR &&
        value.bstrVal) {
        text = Utf8(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
    }
    VariantClear(&value);
    return text;
}

int IntProperty(const Uia& uia, UiaNode node, int property) {
    VARIANT value;
    VariantInit(&value);
    int number = 0;
    if (SUCCEEDED(uia.getPropertyValue(node, property, &value)) && value.vt == VT_I4) {
        number = value.lVal;
    }
    VariantClear(&value);
    return number;
}

// left, top, width, height; all zero when the element has none.
void RectangleProperty(const Uia& uia, UiaNode node, double rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(uia.getPropertyValue(node, kBoundingRectangle, &value)) &&
        value.vt == (VT_ARRAY | VT_R8) && value.parray) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(value.parray, 1, &lower);
        SafeArrayGetUBound(value.parray, 1, &upper);
        for (LONG i = 0; i < 4 && lower + i <= upper; ++i) {
            LONG index = lower + i;
            SafeArrayGetElement(value.parray, &index, &rect[i]);
        }
    }
    VariantClear(&value);
}

// The element next to NODE in DIRECTION, or null. The returned data array keeps the node
// alive; this short-lived tool never frees either.
UiaNode Navigate(const Uia& uia, UiaNode node, int direction) {
    UiaTrueCondition everything{kConditionTrue};
    UiaCacheRequest request{&everything, kTreeScopeElement, nullptr, 0, nullptr,
                            0,           kElementModeFull};
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    if (FAILED(uia.navigate(node, direction, &everything, &request, &data, &structure)) || !data) {
        return nullptr;
    }
    LONG index[2] = {0, 0};
    VARIANT element;
    VariantInit(&element);
    UiaNode next = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(data, index, &element))) {
        uia.nodeFromVariant(&element, &next);
    }
    return next;
}

void PrintTree(const Uia& uia, UiaNode node, int depth) {
    if (depth > 16) {
        return;
    }
    double rect[4];
    RectangleProperty(uia, node, rect);
    std::printf("element\t%d\t%d\t%s\t%.0f\t%.0f\t%.0f\t%.0f\t%s\n", depth,
                IntProperty(uia, node, kControlType),
                StringProperty(uia, node, kAutomationId).c_str(), rect[0], rect[1], rect[2],
                rect[3], StringProperty(uia, node, kName).c_str());
    for (UiaNode child = Navigate(uia, node, kNavigateFirstChild); child;
         child = Navigate(uia, child, kNavigateNextSibling)) {
        PrintTree(uia, child, depth + 1);
    }
}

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
        std::fprintf(stderr, "no visible window titled \"%s\" within %d s\n",
                     Utf8(args[1], lstrlenW(args[1])).c_str(), timeout);
        return 1;
    }
    // Let the program finish its first paint.
    Sleep(1000);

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

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Uia uia;
    if (HMODULE module = LoadLibraryW(L"uiautomationcore.dll")) {
        uia.nodeFromHandle = Lookup<NodeFromHandleFn>(module, "UiaNodeFromHandle");
        uia.navigate = Lookup<NavigateFn>(module, "UiaNavigate");
        uia.getPropertyValue = Lookup<GetPropertyValueFn>(module, "UiaGetPropertyValue");
        uia.nodeFromVariant = Lookup<NodeFromVariantFn>(module, "UiaHUiaNodeFromVariant");
    }
    UiaNode root = nullptr;
    if (!uia.nodeFromHandle || !uia.navigate || !uia.getPropertyValue || !uia.nodeFromVariant ||
        FAILED(uia.nodeFromHandle(window, &root)) || !root) {
        std::fprintf(stderr, "no UI Automation view of the window\n");
        return 1;
    }
    PrintTree(uia, root, 0);
    std::fflush(stdout);
    return 0;
}
