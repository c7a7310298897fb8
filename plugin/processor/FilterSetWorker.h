// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tessaphone
{
// One background thread for the filter-set loading of every processor in the process (held
// through a juce::SharedResourcePointer), kept off the audio thread. It sleeps until woken by
// a request made off the audio thread (prepare, a new custom file, a parameter change on the
// message thread). The audio thread never wakes it (waking takes a lock): while any client is
// prepared, the worker also looks every pollIntervalMs at whether one of them has flagged work
// (atomics only) and serves those that have.
//
// A client is removed before it goes away; removal waits while the worker serves that client,
// and the worker serves only clients still registered, so it never touches one that is gone.
class FilterSetWorker : private juce::Thread
{
public:
    static constexpr int pollIntervalMs = 50;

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

    FilterSetWorker() : juce::Thread ("Tessaphone filter sets") { startThread(); }

    ~FilterSetWorker() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (5000);
    }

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

    // Serves every client soon. Not on the audio thread.
    void wake() { notify(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Sleeps until woken, or looks again after a while when a client is prepared.
            wait (anyPrepared() ? pollIntervalMs : -1);
            if (! threadShouldExit())
                serveAll();
        }
    }

    bool anyPrepared()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::any_of (clients.begin(), clients.end(), [] (const Client* c) { return c->isPrepared(); });
    }

    void serveAll()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto round = clients;
        for (auto* client : round)
        {
            // Still registered, and with something to do.
            if (std::find (clients.begin(), clients.end(), client) == clients.end() || ! client->needsService())
                continue;

            serving = client;
            lock.unlock();
            client->service();
            lock.lock();
            serving = nullptr;
            served.notify_all();

            if (threadShouldExit())
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable served;
    std::vector<Client*> clients;
    Client* serving = nullptr;
};
} // namespace tessaphone
