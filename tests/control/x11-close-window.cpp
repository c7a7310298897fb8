// SPDX-License-Identifier: GPL-3.0-or-later
// Helps the windowed test run without a window manager.
//   x11-close-window --intern   creates the window-manager protocol atoms on the display, so that the
//                               framework registers for the close message when it opens its window;
//   x11-close-window WINDOW     asks the window to close, as a window manager's close button does
//                               (a WM_DELETE_WINDOW client message).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: x11-close-window --intern | WINDOW_ID\n");
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "x11-close-window: cannot open the display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (std::strcmp (argv[1], "--intern") != 0)
    {
        const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
