// SPDX-License-Identifier: GPL-3.0-or-later
// Edges of the monitor's OSC reader and bypass, fed straight to the tracker's packet handler
// and to the processor.
#include "BinauralMonitorProcessor.h"
#include "HeadOrientation.h"
#include "OscHeadTracker.h"
#include "OscPackets.h"
#include "SofaSets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{
using tessaphone::monitor::HeadOrientation;
using tessaphone::monitor::OscHeadTracker;
using namespace test::osc;

// Appends a double as OSC's eight big-endian bytes, built from two calls of appendInt because the
// packet helpers used here write 32 bits at a time. The high word goes first: 1.0 has the bits
// 0x3FF0000000000000, so 0x3FF00000 is appended and then 0.
void appendDouble (Bytes& out, double value)
{
    // Copying the bytes keeps the exact bit pattern; a value cast would convert the number, and
    // reading it through an integer pointer would break the aliasing rules.
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    appendInt (out, (std::uint32_t) (bits >> 32));
    appendInt (out, (std::uint32_t) bits);
}

// What one packet did to the tracker, told from its counters alone.
enum class Outcome
{
    taken,
    malformed,
    // Neither the message count nor the malformed count moved.
    ignored
};

const char* nameOf (Outcome o)
{
    return o == Outcome::taken ? "taken" : o == Outcome::malformed ? "malformed"
                                                                   : "ignored";
}

// Hands over one packet and classifies it by which counter changed. This relies on handlePacket
// having updated the counters by the time it returns, so there is nothing to wait for.
Outcome feed (OscHeadTracker& tracker, const Bytes& packet)
{
    const auto m = tracker.getMessageCount(), bad = tracker.getMalformedCount();
    tracker.handlePacket (packet.data(), packet.size());
    // Tested first, so a packet that moved both counters would be reported as taken. A bundle
    // expected to be malformed therefore also shows that the good message inside it was not
    // counted.
    if (tracker.getMessageCount() != m)
        return Outcome::taken;
    if (tracker.getMalformedCount() != bad)
        return Outcome::malformed;
    return Outcome::ignored;
}
} // namespace

TEST (OscEdges, EdgeCases)
{
    // The lambdas below capture this by reference and change only their own copies, so every case
    // starts from the same valid message.
    const auto good = floatMessage ("/ypr", { 10, 20, 30 });
    struct Case
    {
        const char* name;
        Bytes packet;
        Outcome expected;
    };
    const Case cases[] = {
        // The reader takes the arguments the type tags declare; bytes after them and the
        // padding's content are not looked at (nothing is read past the message either way).
        { "a message with 4 bytes after its arguments", [&] { auto b = good; appendInt (b, 0); return b; }(), Outcome::taken },
        { "a message with 12 bytes after its arguments", [&] { auto b = good; appendInt (b, 0); appendInt (b, 0); appendInt (b, 0); return b; }(), Outcome::taken },
        { "integers", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",iii"); appendInt (b, 1); appendInt (b, 2); appendInt (b, 3); return b; }(), Outcome::taken },
        { "doubles", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",ddd"); appendDouble (b, 1); appendDouble (b, 2); appendDouble (b, 3); return b; }(), Outcome::taken },
        { "a double beyond float range", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",ddd"); appendDouble (b, 1e300); appendDouble (b, 2); appendDouble (b, 3); return b; }(), Outcome::malformed },
        { "64-bit integers", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",hhh"); for (int i = 0; i < 3; ++i) { appendInt (b, 0); appendInt (b, 5); } return b; }(), Outcome::taken },
        { "nil, true among arguments", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",fNfTf"); appendFloat (b, 1); appendFloat (b, 2); appendFloat (b, 3); return b; }(), Outcome::malformed },
        { "an array of three floats", [] { Bytes b; appendString (b, "/ypr"); appendString (b, ",[fff]"); appendFloat (b, 1); appendFloat (b, 2); appendFloat (b, 3); return b; }(), Outcome::malformed },
        { "non-zero address padding", [&] { auto b = good; b[5] = 'x'; return b; }(), Outcome::taken },
        { "an empty bundle", bundle ({}), Outcome::ignored },
        { "a bundle with 2 bytes after its last element", [&] { auto b = bundle ({ good }); b.push_back (0); b.push_back (0); return b; }(), Outcome::malformed },
        { "an element whose size is not a multiple of four", [&] { auto e = good; e.push_back (0); auto b = bundle ({ e }); return b; }(), Outcome::malformed },
        { "a good message beside one without type tags", [&] { Bytes old; appendString (old, "/other"); appendFloat (old, 1); return bundle ({ good, old }); }(), Outcome::malformed },
        { "a message whose address is a pattern (taken literally)", floatMessage ("/yp?", { 1, 2, 3 }), Outcome::ignored },
        { "a message with no address but \"/\"", floatMessage ("/", { 1 }), Outcome::ignored },
        // Beside a good message, a part that is not OSC still refuses the bundle whole: an
        // address without its leading '/', an empty one, an array closed before it is opened.
        { "beside a message whose address has no leading slash", bundle ({ good, message ("xyz", ",f", { 1 }) }), Outcome::malformed },
        { "beside a message whose address is empty", [&] { Bytes e; appendInt (e, 0); appendString (e, ",f"); appendFloat (e, 1); return bundle ({ good, e }); }(), Outcome::malformed },
        { "beside a message whose type tags are \"][\"", bundle ({ good, message ("/other", ",][", {}) }), Outcome::malformed },
        { "an address after a bundle header", [] { Bytes b; appendString (b, "#bundle"); appendInt (b, 0); appendInt (b, 1); appendInt (b, 0); return b; }(), Outcome::malformed },
    };

    for (const auto& c : cases)
    {
        // A fresh tracker for each case, so that no packet is judged against state left by the one
        // before.
        OscHeadTracker tracker;
        const auto got = feed (tracker, c.packet);
        // Compared as std::string so that the text decides and not the pointers; a failure then
        // prints the outcome as a word.
        EXPECT_EQ (nameOf (got), std::string (nameOf (c.expected))) << c.name;
    }
}

// 64 KiB of the smallest messages in one bundle: how long one packet keeps the receiver.
TEST (OscEdges, ManyTinyMessagesInOneDatagram)
{
    // An address of "/" and an empty list of type tags each pad to four bytes, giving an
    // eight-byte message that carries no arguments.
    Bytes tiny;
    appendString (tiny, "/");
    appendString (tiny, ",");
    std::vector<Bytes> elements;
    const auto good = floatMessage ("/ypr", { 1, 2, 3 });
    // 65507 bytes is the largest UDP payload over IPv4. The sum is the 16-byte bundle header, a
    // four-byte size before each element, and room kept for the good message: 16 + 5454 * 12 + 32
    // = 65496, and one more tiny message would pass the limit.
    while (16 + (elements.size() + 1) * (tiny.size() + 4) + good.size() + 4 <= 65507)
        elements.push_back (tiny);
    // Placed last, so the reader has to get through all the tiny messages before it reaches the
    // one that counts.
    elements.push_back (good);
    const auto packet = bundle (elements);
    ASSERT_LE (packet.size(), 65507u);

    OscHeadTracker tracker;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        tracker.handlePacket (packet.data(), packet.size());
    // The mean over the 20 packets. It is printed and not asserted, as it depends on the machine.
    const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count() / 20;
    std::cout << elements.size() << " messages in " << packet.size() << " bytes: " << ms << " ms a packet\n";
    EXPECT_EQ (tracker.getMessageCount(), 20);
    // Everything but the good message counts as ignored, 5454 in each packet. An ignored neighbour
    // does not refuse the bundle, unlike a malformed one.
    EXPECT_EQ (tracker.getIgnoredCount(), 20 * (juce::int64) (elements.size() - 1));
}

// After a long bypass of silence, the first processed block of silence must be silent: what
// the engine held from before the bypass is no longer due.
TEST (MonitorBypass, NothingOfBeforeTheBypassPlaysAfterIt)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    BinauralMonitorProcessor monitor;
    monitor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (monitor.waitForSet (30000));

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (9, 512);
    juce::Random random (1);
    // Full-scale noise in the first channel, 2048 samples of it, with no silence after it, so the
    // bypass begins straight after loud input.
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
        // The processor writes its output into this same buffer, so the other channels are cleared
        // again in each block; otherwise the last block's right ear would come back as input.
        for (int c = 1; c < 9; ++c)
            buffer.clear (c, 0, 512);
        monitor.processBlock (buffer, midi);
    }
    for (int block = 0; block < 400; ++block) // over 4 s of silence, bypassed
    {
        buffer.clear();
        monitor.processBlockBypassed (buffer, midi);
    }
    float peak = 0.0f;
    // Stays at -1 if nothing passes the threshold. Otherwise it is counted from the end of the
    // bypass: sample 100 of block 2 gives 1124.
    int lastHeard = -1;
    // 20480 samples, about 0.43 s, so that late output is caught as well as what would come in the
    // first block.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        monitor.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
        for (int i = 0; i < 512; ++i)
            if (std::abs (buffer.getSample (0, i)) > 1e-4f || std::abs (buffer.getSample (1, i)) > 1e-4f)
                lastHeard = block * 512 + i;
    }
    std::cout << "latency " << monitor.getLatencySamples() << ", peak after the bypass " << peak
              << ", heard until sample " << lastHeard << "\n";
    EXPECT_LT (peak, 1e-4f) << "audio from before the bypass plays after it";
}

// State restored on a host thread while the message thread prepares, processes and then
// destroys the monitor: no crash, no hang, and the set restored last is the one chosen.
TEST (MonitorRaces, RestoreOnAHostThreadAgainstPreparationAndTeardown)
{
    if (test::defaultSofaSet() == juce::File())
        GTEST_SKIP() << "no default SOFA set installed";

    // Two states that differ in both the chosen set and the OSC settings, so that each restore in
    // the rounds below changes something. The second has no set chosen and OSC off.
    juce::MemoryBlock withOsc, withoutOsc;
    {
        BinauralMonitorProcessor source;
        source.setSofaFile (test::defaultSofaSet());
        source.setOscSettings ({ true, 47123, false });
        source.getStateInformation (withOsc);
        source.setSofaFile ({});
        source.setOscSettings ({ false, 9000, false });
        source.getStateInformation (withoutOsc);
    }

    for (int round = 0; round < 20; ++round)
    {
        auto monitor = std::make_unique<BinauralMonitorProcessor>();
        // The thread uses the monitor through a reference to the local pointer, so it has to be
        // joined before that pointer is reset.
        std::thread host ([&] {
            for (int i = 0; i < 10; ++i)
            {
                const auto& blob = i % 2 == 0 ? withOsc : withoutOsc;
                monitor->setStateInformation (blob.getData(), (int) blob.getSize());
            }
            // The loop ends on i = 9, which restores withoutOsc. This last restore fixes the state
            // that the checks after the join expect.
            monitor->setStateInformation (withOsc.getData(), (int) withOsc.getSize());
        });
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (9, 256);
        for (int i = 0; i < 3; ++i)
        {
            // The rate goes 48000, 44100, 48000, so every preparation differs from the one before
            // it while restores may be arriving.
            monitor->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 256);
            buffer.clear();
            monitor->processBlock (buffer, midi);
        }
        // After the join no restore is still to come, so the last one is settled for the checks.
        // Leaving the round with the thread unjoined would end the program.
        host.join();
        // Even rounds wait for the set and check what was restored; odd rounds go straight to
        // destruction, which may then meet a load still under way.
        if (round % 2 == 0)
        {
            ASSERT_TRUE (monitor->waitForSet (30000));
            EXPECT_EQ (monitor->getSofaFile(), test::defaultSofaSet());
            EXPECT_TRUE (monitor->getOscSettings().enabled);
        }
        monitor.reset();
    }
}
