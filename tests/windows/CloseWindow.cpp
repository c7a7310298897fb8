// SPDX-License-Identifier: GPL-3.0-or-later
// Closes a program's main window as its close button does, and waits for the program to end:
// posts WM_CLOSE to the top-level window with the given title. Exits with 0 when the program
// ended by itself with exit code 0 within the time given.
//
//   close-window TITLE [SECONDS]

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: close-window TITLE [SECONDS]\n");
        return 2;
    }

    const DWORD seconds = argc > 2 ? (DWORD) std::wcstoul (argv[2], nullptr, 10) : 10;
    const HWND window = FindWindowW (nullptr, argv[1]);
    if (window == nullptr)
    {
        std::fprintf (stderr, "close-window: no window with that title\n");
        return 1;
    }

    DWORD processId = 0;
    GetWindowThreadProcessId (window, &processId);
    const HANDLE process = OpenProcess (SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
    {
        std::fprintf (stderr, "close-window: cannot watch the window's process (error %lu)\n", GetLastError());
        return 1;
    }

    PostMessageW (window, WM_CLOSE, 0, 0);

    int result = 1;
    if (WaitForSingleObject (process, seconds * 1000) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        GetExitCodeProcess (process, &code);
        std::printf ("close-window: the program ended with exit code %lu\n", code);
        result = code == 0 ? 0 : 1;
    }
    else
    {
        std::fprintf (stderr, "close-window: the program is still running after %lu s\n", seconds);
    }

    CloseHandle (process);
    return result;
}
