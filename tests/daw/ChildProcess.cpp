// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test
{
namespace
{
// The pointers lead into the strings' own buffers, so the strings must outlive the result and stay
// unchanged. The closing null is how exec finds the end of the list.
std::vector<char*> pointers (std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back (s.data());
    result.push_back (nullptr);
    return result;
}
} // namespace

ChildProcess::ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const std::string& logFile,
                            bool keepInputOpen)
{
    // Copies, because exec wants writable character pointers. They are built before the fork, so
    // the child has nothing to allocate between fork and exec.
    auto args = arguments;
    auto env = environment;
    auto argv = pointers (args);
    auto envp = pointers (env);

    // Appending lets several processes share one log, as the JACK tools do. Close-on-exec drops
    // this descriptor in the new program, while the dup2 copies on standard output and error stay
    // open.
    const int log = ::open (logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0 || args.empty())
        return;

    // Without close-on-exec the child would inherit the write end of its own input pipe and never
    // see the end of its input.
    int pipeEnds[2] { -1, -1 };
    if (keepInputOpen && ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return;

    // If the fork fails, `pid` is -1 and started() is false. A program that cannot be executed
    // still counts as started and ends with status 127.
    pid = ::fork();
    if (pid == 0)
    {
        ::setpgid (0, 0); // its own group: a stop reaches the helpers it starts as well
        ::dup2 (log, STDOUT_FILENO);
        ::dup2 (log, STDERR_FILENO);
        ::dup2 (keepInputOpen ? pipeEnds[0] : ::open ("/dev/null", O_RDONLY), STDIN_FILENO);
        ::execvpe (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    ::close (log);
    if (keepInputOpen)
    {
        ::close (pipeEnds[0]);
        input = pipeEnds[1];
    }
}

ChildProcess::~ChildProcess()
{
    // Stopping comes before closing the pipe, so the program does not see its input end while it
    // is still being asked to quit.
    stop();
    if (input >= 0)
        ::close (input);
}

bool ChildProcess::isRunning()
{
    // An ended process can be reaped only once, and its ID may then be reused; `finished` keeps
    // later calls away from it.
    if (pid <= 0 || finished)
        return false;
    int s = 0;
    if (::waitpid (pid, &s, WNOHANG) == pid)
    {
        finished = true;
        status = WIFEXITED (s) ? WEXITSTATUS (s) : -1;
        return false;
    }
    return true;
}

int ChildProcess::waitForExit (double seconds)
{
    // A process that never started leaves the loop at once and returns the initial status, -1.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            stop();
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return status;
}

void ChildProcess::stop()
{
    // This check also protects the kill below: with `pid` at -1, the negated ID would name process
    // 1 instead of a group.
    if (! isRunning())
        return;
    ::kill (-pid, SIGTERM);
    // Up to 250 waits of 20 ms give about 5 seconds; isRunning() reaps the process as soon as it
    // ends.
    for (int i = 0; i < 250 && isRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    if (isRunning())
    {
        ::kill (-pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait may block; it collects the process so that no
        // zombie remains.
        int s = 0;
        ::waitpid (pid, &s, 0);
        finished = true;
    }
    // Overrides a status collected during the stop: a program that exits with 0 on SIGTERM still
    // reports -1. One that had ended earlier keeps its own status.
    status = -1;
}

std::vector<std::string> hostEnvironment (const std::string& home, const std::vector<std::string>& extra)
{
    // Nothing is inherited from the test's own environment; a variable a host needs has to be
    // listed here or passed in `extra`.
    std::vector<std::string> env {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + home,
        "TMPDIR=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_RUNTIME_DIR=" + home,
        "DISPLAY=tessaphone-no-display:0",
        "LANG=C.UTF-8",
    };
    env.insert (env.end(), extra.begin(), extra.end());
    return env;
}

std::string makeTemporaryFolder (const std::string& prefix)
{
    const auto base = std::filesystem::temp_directory_path();
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real folder name.
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return pattern;
}

void removeFolder (const std::string& path)
{
    // The error code overload reports a failed removal without throwing, which suits a cleanup; an
    // empty path, as makeTemporaryFolder returns on failure, is skipped.
    std::error_code ignored;
    if (! path.empty())
        std::filesystem::remove_all (path, ignored);
}

std::string readFile (const std::string& path)
{
    // A file that cannot be opened reads as an empty text, the same as an empty file.
    std::ifstream in (path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile (const std::string& path, const std::string& content)
{
    // An output stream does not create folders, so nested ones such as .config/ardour7 are made
    // first.
    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    std::ofstream (path, std::ios::binary) << content;
}
} // namespace test
