/* A library planted where none may be looked for (check-dll-search.sh), under the name of one
   the program loads. Whatever loads it finds out: it adds its own path to planted-loaded.txt in
   the working folder. Built with MinGW-w64 by the check; it is in no package. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
        HANDLE marker = CreateFileA("planted-loaded.txt", FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE) {
            DWORD written;
            WriteFile(marker, path, length, &written, NULL);
            WriteFile(marker, "\r\n", 2, &written, NULL);
            CloseHandle(marker);
        }
    }
    return TRUE;
}
