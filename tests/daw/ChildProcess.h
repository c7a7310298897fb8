// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by a test with its own environment, its output in a log file; waited for with
// a time limit and stopped by its process ID (never by name, so that nothing else on a shared
// machine is touched).

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test
{
class ChildProcess
{
public:
    // Starts `arguments[0]` (a path, or a name looked up in PATH) with exactly `environment`
    // ("NAME=value" entries); standard output and error go to `logFile`. Its standard input is
    // empty, or with `keepInputOpen` a pipe that stays open until it is stopped (a program that
    // quits at the end of its input keeps running).
    ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const std::string& logFile,
                  bool keepInputOpen = false);
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool started() const { return pid > 0; }
    bool isRunning();

    // The exit status once the program ends within the limit; -1 when it did not (it is then
    // stopped) or ended by a signal.
    int waitForExit (double seconds);

    // SIGTERM, then SIGKILL if it has not ended within a few seconds.
    void stop();

private:
    pid_t pid = -1;
    int input = -1;
    int status = -1;
    bool finished = false;
};

// The environment a host program gets in these tests: a PATH, its own HOME and temporary folder,
// and a DISPLAY that names no server (with none set the framework would open ":0.0", which on a
// shared machine may be another program's X server). `extra` entries are added.
std::vector<std::string> hostEnvironment (const std::string& home, const std::vector<std::string>& extra = {});

// A new empty folder below the system's temporary folder; removed with everything in it by
// removeFolder.
std::string makeTemporaryFolder (const std::string& prefix);
void removeFolder (const std::string& path);

std::string readFile (const std::string& path);
void writeFile (const std::string& path, const std::string& content);
} // namespace test
