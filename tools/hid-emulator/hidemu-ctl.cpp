// SPDX-License-Identifier: GPL-3.0-or-later
// tessaphone-hidemu-ctl: sends a command to an emulated microphone running inside another process
// (through the control file named by TESSAPHONE_HIDEMU_CONTROL) or prints its status.
#include "ControlChannel.h"
#include "ControlRequest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
// Joins the command-line words into one text line and appends it to the control file that the
// emulator in the other process reads. The line is parsed here first, so a mistyped command is
// reported to the user and does not reach the file. The status command sends nothing and prints a
// file kept beside the control file. Exit code 2 stands for wrong usage and 1 for a file that
// could not be opened or written.
void printUsage()
{
    std::cout << "usage: tessaphone-hidemu-ctl [--control FILE] COMMAND\n"
                 "\n"
                 "FILE defaults to $TESSAPHONE_HIDEMU_CONTROL. Commands:\n"
                 "  status                        print the emulated microphone's state\n"
                 "  plug | unplug [MIC]           plug a microphone in or pull it out (MIC 1, the default, or 2)\n"
                 "  replug [MIC]                  pull it out and plug it in again at once\n"
                 "  release NUMBER                device release number, e.g. 0x0123\n"
                 "  interfaces COUNT              number of HID interfaces, 1 to 8\n"
                 "  set BYTE VALUE                change a state-report byte as the device would\n"
                 "  fault open-refused|short-read|zero-write|reversed-interfaces|out-of-range|wrong-report-id on|off\n"
                 "  fault transfer-error on [TEXT] | fault transfer-error off\n"
                 "  fault delay on MILLISECONDS | fault delay off\n"
                 "  fault clear\n";
}
} // namespace

int main (int argc, char** argv)
{
    std::string controlPath;
    if (const char* fromEnvironment = std::getenv ("TESSAPHONE_HIDEMU_CONTROL"))
        controlPath = fromEnvironment;

    int first = 1;
    // Recognised only as the first argument, where it overrides the environment variable. With
    // argc above 2, argv[2] exists.
    if (argc > 2 && std::strcmp (argv[1], "--control") == 0)
    {
        controlPath = argv[2];
        first = 3;
    }

    // The count is tested first because argv[first] is not a string when no command is left. That
    // case exits with 2, while help that was asked for exits with 0.
    if (first >= argc || std::strcmp (argv[first], "--help") == 0 || std::strcmp (argv[first], "help") == 0)
    {
        printUsage();
        return first >= argc ? 2 : 0;
    }

    if (controlPath.empty())
    {
        std::cerr << "tessaphone-hidemu-ctl: no control file: set TESSAPHONE_HIDEMU_CONTROL or use --control FILE\n";
        return 2;
    }

    std::string line;
    // Single spaces join the words, so "fault delay on 200" is the same line whether quoted or
    // given as four arguments.
    for (int i = first; i < argc; ++i)
        line += (i > first ? " " : "") + std::string (argv[i]);

    if (line == "status")
    {
        std::ifstream status (hidemu::ControlChannel::statusPathFor (controlPath));
        if (! status)
        {
            std::cerr << "tessaphone-hidemu-ctl: no status beside " << controlPath << ": is the emulator running?\n";
            return 1;
        }
        std::cout << status.rdbuf();
        return 0;
    }

    std::string error;
    const auto request = hidemu::ControlRequest::parse (line, error);
    // A newline inside an argument would split the text into two lines in the control file, so it
    // is refused even if the parser accepts it.
    if (! request || line.find ('\n') != std::string::npos)
    {
        std::cerr << "tessaphone-hidemu-ctl: " << (request ? "one line only" : error) << "\n";
        return 2;
    }

    // The emulator creates the file when it starts; appending to a missing one would reach nobody.
    const int fd = ::open (controlPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
    {
        std::cerr << "tessaphone-hidemu-ctl: cannot open " << controlPath << ": " << std::strerror (errno)
                  << " (is the emulator running?)\n";
        return 1;
    }

    line += "\n";
    // Command and newline go out in one write, and O_APPEND puts it at the current end of the
    // file, so commands from several senders do not overwrite each other.
    const auto written = ::write (fd, line.data(), line.size());
    ::close (fd);
    // A partial write counts as a failure too, not only -1.
    if (written != static_cast<ssize_t> (line.size()))
    {
        std::cerr << "tessaphone-hidemu-ctl: write to " << controlPath << " failed\n";
        return 1;
    }
    // Success means that the line was appended, not that the emulator has acted on it.
    return 0;
}
