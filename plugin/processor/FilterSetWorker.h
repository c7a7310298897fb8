// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaphone
{
// One background thread for the filter-set loading of every processor in the process (held
// through a juce::SharedResourcePointer), kept off the audio thread. It sleeps until woken by
// a preparation or a state restore, and while any client is prepared it looks every
// pollIntervalMs at whether one of them has work (atomics only: a changed choice, from
// whichever thread, a new custom file, sets the audio thread let go of) and serves those that
// have. The audio thread never wakes it (waking takes a lock). A parameter change does not
// wake it either: an editor that asks for a file after "Custom" is chosen must not find the
// previous file loaded meanwhile.
//
// A client is removed before it goes away; removal waits while the worker serves that client,
// and the worker serves only clients still registered, so it never touches one that is gone.
class FilterSetWorker
{
public:
    static constexpr int pollIntervalMs = 50;

    // Short enough for the system to show it (15 characters at most on Linux).
    static constexpr const char* threadName = "Tessaphone sets";

    class Client
    {
    public:
        virtual ~Client() = default;

        // Whether the client has prepared and may have work (any thread; atomics only).
        virtual bool isPrepared() const noexcept = 0;
        virtual bool needsService() const noexcept = 0;

        // One round of the client's loading; on the worker thread.
        virtual void service() = 0;
    };

    FilterSetWorker() : thread ([this] { run(); }) {}

    ~FilterSetWorker()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            exiting = true;
        }
        wakeUp.notify_all();
        thread.join();
    }

    FilterSetWorker (const FilterSetWorker&) = delete;
    FilterSetWorker& operator= (const FilterSetWorker&) = delete;

    void add (Client& client)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        clients.push_back (&client);
    }

    // Returns once the worker no longer serves the client nor will again.
    void remove (Client& client)
    {
        std::unique_lock<std::mutex> lock (mutex);
        clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
        served.wait (lock, [&] { return serving != &client; });
    }

    // Serves every client that has work, soon. Not on the audio thread (it takes a lock).
    void wake()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            woken = true;
        }
        wakeUp.notify_all();
    }

private:
    void run()
    {
        juce::Thread::setCurrentThreadName (threadName);

        std::unique_lock<std::mutex> lock (mutex);
        while (! exiting)
        {
            // Sleeps until woken, or looks again after a while when a client is prepared.
            const auto asked = [this] { return woken || exiting; };
            if (std::any_of (clients.begin(), clients.end(), [] (const Client* c) { return c->isPrepared(); }))
                wakeUp.wait_for (lock, std::chrono::milliseconds (pollIntervalMs), asked);
            else
                wakeUp.wait (lock, asked);

            woken = false;
            if (! exiting)
                serveAll (lock);
        }
    }

    // Called and returns with the lock held; serves each client without it.
    void serveAll (std::unique_lock<std::mutex>& lock)
    {
        const auto round = clients;
        for (auto* client : round)
        {
            // Still registered, and with something to do.
            if (exiting || std::find (clients.begin(), clients.end(), client) == clients.end() || ! client->needsService())
                continue;

            serving = client;
            lock.unlock();
            client->service();
            lock.lock();
            serving = nullptr;
            served.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wakeUp, served;
    std::vector<Client*> clients;
    Client* serving = nullptr;
    bool woken = false, exiting = false;

    // Last: starts once everything above is in place.
    std::thread thread;
};
} // namespace tessaphone
