// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessaphone::convert
{
// A run broken off from outside: Ctrl+C (SIGINT), SIGTERM or a closed terminal (SIGHUP), or on
// Windows the console's Ctrl+C, Ctrl+Break and close events. The handler only records the
// request; conversions see it between blocks, stop, and their writers delete their hidden
// temporaries as on any failure (a --split set being renamed into place finishes or is put
// back first). When no conversion has files open the handler ends the program at once, as
// the signal's default would. The file size limit's SIGXFSZ is ignored, so that a write past
// the limit fails like a full disk: that take fails with the file named, its temporary is
// removed, and the run goes on.
class Interruption
{
public:
    // Installs the handlers; once, at the start of the program.
    static void install();

    // True once the run was asked to stop.
    static bool requested();

    // Ends the program after the conversions have stopped and cleaned up: on POSIX systems by
    // the signal that asked for it, with its default action (a shell shows 128 + the signal's
    // number); on Windows it returns the status for main to return (STATUS_CONTROL_C_EXIT).
    static int end();

    // Held while files of a conversion exist that must not outlive the program (the writer's
    // temporaries). A scope opened after the request is not admitted: its work must not start.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        bool admitted() const;
    };
};
} // namespace tessaphone::convert
