/* Words an event as Event Viewer does, for check-events.sh: the sentence of the event's ID in a
   message file's message table, with its insertion strings.
   Usage: event-message.exe MESSAGE_FILE EVENT_ID [STRING...] */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fputs("usage: event-message.exe MESSAGE_FILE EVENT_ID [STRING...]\n", stderr);
        return 2;
    }
    HMODULE file =
        LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (file == NULL) {
        fprintf(stderr, "cannot open the message file: error %lu\n", GetLastError());
        return 1;
    }
    const DWORD id = wcstoul(argv[2], NULL, 10);
    wchar_t* text = NULL;
    /* The strings replace %1, %2, ... as they are, as Event Viewer inserts them. */
    if (FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       file, id, 0, (LPWSTR)&text, 0, (va_list*)(argv + 3)) == 0) {
        fprintf(stderr, "no sentence for event %lu: error %lu\n", id, GetLastError());
        return 1;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* bytes = malloc(size);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, size, NULL, NULL);
    /* Binary, so that the sentence's line breaks come out as the table has them. */
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(bytes, 1, strlen(bytes), stdout);
    return 0;
}
