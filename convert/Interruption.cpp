// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

namespace tessaphone::convert
{
namespace
{
// Touched from the handler: lock-free atomics only, which are safe there.
static_assert (std::atomic<int>::is_always_lock_free);
std::atomic<int> requestedBy { 0 }; // the signal, 0 while none came
std::atomic<int> openScopes { 0 };

#if defined(_WIN32)
// Runs on a thread of its own. It waits for the conversions to clean up (the console gives a
// closing window a few seconds), then lets the next handler and the default one end the program.
BOOL WINAPI onConsoleEvent (DWORD)
{
    requestedBy.store (SIGINT);
    for (int waited = 0; openScopes.load() > 0 && waited < 4000; waited += 10)
        Sleep (10);
    return FALSE;
}
#else
// Both orders of the request and a new scope are safe (each side writes its own atomic, then
// reads the other's, all sequentially consistent): either the handler sees the scope and leaves
// the ending to the program, or the scope sees the request and does not start its work.
extern "C" void onSignal (int signalNumber)
{
    requestedBy.store (signalNumber);
    if (openScopes.load() == 0)
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber); // delivered when the handler returns
    }
}
#endif
} // namespace

void Interruption::install()
{
#if defined(_WIN32)
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
#else
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART; // reads and writes in progress go on; no EINTR taken for a failure
    // A signal the program was started ignoring stays ignored (nohup, a background job).
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction inherited
        {};
        if (sigaction (signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction (signalNumber, &action, nullptr);
    }

    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGXFSZ, &ignore, nullptr);
#endif
}

bool Interruption::requested()
{
    return requestedBy.load() != 0;
}

int Interruption::end()
{
#if defined(_WIN32)
    return (int) STATUS_CONTROL_C_EXIT;
#else
    const int signalNumber = requestedBy.load();
    if (signalNumber != 0)
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
    return 128 + signalNumber;
#endif
}

Interruption::Scope::Scope()
{
    openScopes.fetch_add (1);
}

Interruption::Scope::~Scope()
{
    openScopes.fetch_sub (1);
}

bool Interruption::Scope::admitted() const
{
    return requestedBy.load() == 0;
}
} // namespace tessaphone::convert
