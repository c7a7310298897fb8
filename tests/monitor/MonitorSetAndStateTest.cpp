// SPDX-License-Identifier: GPL-3.0-or-later
// The set the monitor renders with, changed while audio runs and restored with the state, and
// the state itself: what it keeps, and stored states it must refuse.
#include "MonitorFixture.h"
#include "SofaSets.h"
#include "Fifo.h"
#include "TemporaryFolder.h"

namespace
{
using namespace monitor_test;
namespace id = tessaphone::monitor::params::id;

class MonitorSets : public testing::Test
{
protected:
    void SetUp() override
    {
        if (test::defaultSofaSet() == juce::File())
            GTEST_SKIP() << "no default SOFA set installed (libmysofa1 provides it)";
        chosen = scratch.file ("chosen head.sofa");
        ASSERT_TRUE (test::defaultSofaSet().copyFileTo (chosen));
    }

    test::TemporaryFolder scratch { "monitor-sets" };
    juce::File chosen;
    DesignKeeper designs;
};

juce::String stateText (BinauralMonitorProcessor& monitor)
{
    juce::MemoryBlock block;
    monitor.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

// A chosen set takes over while audio runs: the engine crossfades from the old set to the new
// one. The chosen file is a copy of the default set, so the crossfade must leave the ears as
// they were: a dip or bump there is a fault of the fade, not a change of sound.
TEST_F (MonitorSets, AChosenSetTakesOverWhileAudioRunsWithoutABreak)
{
    auto changing = makeMonitor (2, 256, { { id::yaw, 20.0f } });
    auto steady = makeMonitor (2, 256, { { id::yaw, 20.0f } });
    const int latencyBefore = changing->getLatencySamples();

    const auto source = test::whiteNoise (256, 5, 0.3f);
    const auto block = planeWave (ambiXGains (test::fromAzimuthElevation (50, 10)), source, 0);
    auto play = [&] (BinauralMonitorProcessor& monitor) { return render (monitor, block, { 256 }); };

    for (int i = 0; i < 20; ++i)
    {
        play (*changing);
        play (*steady);
    }

    changing->setSofaFile (chosen);
    EXPECT_EQ (changing->getSofaFile(), chosen);

    // Audio keeps running while the set is designed and handed over, then through the 50 ms
    // fade and beyond.
    int blocksAfterHandOver = -1;
    float largest = 0.0f;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0; // a busy machine designs slowly
    for (int i = 0; juce::Time::getMillisecondCounterHiRes() < deadline && blocksAfterHandOver < 40; ++i)
    {
        const auto a = play (*changing), b = play (*steady);
        for (int ear = 0; ear < 2; ++ear)
            for (int s = 0; s < a.getNumSamples(); ++s)
                ASSERT_TRUE (std::isfinite (a.getSample (ear, s))) << "block " << i;
        largest = juce::jmax (largest, maximumDifference (a, b));
        if (blocksAfterHandOver >= 0)
            ++blocksAfterHandOver;
        else if (changing->waitForSet (0))
            blocksAfterHandOver = 0;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_GE (blocksAfterHandOver, 40) << "the set was not handed over";
    std::printf ("largest difference across the change: %.3e\n", largest);
    EXPECT_LT (largest, 1.0e-5f);

    const auto status = changing->getSetStatus();
    EXPECT_FALSE (status.isDefault);
    EXPECT_FALSE (status.designing);
    EXPECT_EQ (status.name, "chosen head");
    EXPECT_EQ (status.source, chosen.getFullPathName());
    EXPECT_TRUE (status.message.isEmpty()) << status.message;

    // The host hears of the new set's delay on the message thread.
    runPendingMessages();
    EXPECT_EQ (changing->getLatencySamples(), latencyBefore);
}

// A state that names a set no longer there restores with the default set, and says so.
TEST_F (MonitorSets, AMissingSetAtRestoreFallsBackToTheDefault)
{
    auto original = makeMonitor (2, 512);
    original->setSofaFile (chosen);
    ASSERT_TRUE (original->waitForSet (30000));
    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_TRUE (chosen.deleteFile());

    auto restored = makeMonitor (2, 512);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (restored->waitForSet (30000));

    const auto status = restored->getSetStatus();
    EXPECT_TRUE (status.isDefault);
    EXPECT_TRUE (status.message.contains ("chosen head.sofa")) << status.message;
    EXPECT_TRUE (status.message.contains ("not found")) << status.message;
    EXPECT_TRUE (status.message.contains ("default set plays")) << status.message;
    EXPECT_EQ (restored->getSofaFile(), chosen) << "the choice is kept for when the file comes back";

    const auto ears = render (*restored, planeWave (ambiXGains (test::fromAzimuthElevation (90, 0)), test::whiteNoise (4800, 2, 0.3f), 2048), { 512 });
    EXPECT_GT (peak (ears), 0.01f) << "the default set plays";
}

// A set that passes libmysofa's own check but declares sizes that would take 26 GB, chosen
// while audio runs (the worker thread) and present at preparation (the host's thread): refused
// with the reason, the default set plays, the window says why; the host goes on.
TEST_F (MonitorSets, ASetDeclaringHugeSizesIsRefusedAndTheDefaultPlays)
{
    const auto huge = test::writeGeneratedSofa (scratch.file ("huge").getParentDirectory(), "huge", 200000, 8, 16384);
    ASSERT_NE (huge, juce::File()) << "ncgen (netcdf-bin) could not write the file";

    auto monitor = makeMonitor (2, 512);
    for (const bool atPreparation : { false, true })
    {
        SCOPED_TRACE (atPreparation ? "at preparation" : "while playing");
        monitor->setSofaFile (huge);
        if (atPreparation)
            monitor->prepareToPlay (rate, 512);
        ASSERT_TRUE (monitor->waitForSet (60000));

        const auto status = monitor->getSetStatus();
        EXPECT_TRUE (status.isDefault);
        EXPECT_TRUE (status.message.contains ("huge.sofa")) << status.message;
        EXPECT_TRUE (status.message.contains ("measurements")) << status.message;
        EXPECT_TRUE (status.message.contains ("default set plays")) << status.message;

        const auto ears = render (*monitor, planeWave (ambiXGains (test::fromAzimuthElevation (90, 0)), test::whiteNoise (4800, 2, 0.3f), 2048), { 512 });
        EXPECT_GT (peak (ears), 0.01f) << "the default set plays";
    }
}

// A set chosen (or restored) that is a FIFO or a device is never opened: it would block the
// worker or the host's preparation for good. The default set plays and the window says why.
TEST_F (MonitorSets, ASetThatIsAFifoOrADeviceIsNotOpened)
{
    const auto fifo = scratch.file ("pipe.sofa");
    ASSERT_TRUE (test::makeFifo (fifo));
    auto monitor = makeMonitor (2, 512);
    for (const auto& path : { fifo, juce::File ("/dev/zero") })
    {
        SCOPED_TRACE (path.getFullPathName());
        const bool returned = test::returnsWithin (30.0, fifo, [&] {
            monitor->setSofaFile (path);
            monitor->waitForSet (25000);
            monitor->prepareToPlay (rate, 512);
        });
        EXPECT_TRUE (returned) << "the set's path blocked";
        const auto status = monitor->getSetStatus();
        EXPECT_TRUE (status.isDefault);
        EXPECT_TRUE (status.message.contains (path.getFileName())) << status.message;
        EXPECT_TRUE (status.message.contains ("not a file that can be read")) << status.message;
    }
}

// Everything a session keeps comes back in another instance: the set, the head tracker's
// settings and every parameter.
TEST_F (MonitorSets, TheStateKeepsTheSetTheTrackerSettingsAndTheParameters)
{
    const Settings settings { { id::yaw, -33.5f }, { id::pitch, 12.0f }, { id::roll, -7.5f }, { id::flipYaw, 1.0f }, { id::flipPitch, 0.0f }, { id::flipRoll, 1.0f }, { id::inputFormat, 1.0f } };
    auto original = makeMonitor (2, 512, settings);
    original->setSofaFile (chosen);
    const BinauralMonitorProcessor::OscSettings osc { true, freePort(), false };
    original->setOscSettings (osc);
    ASSERT_TRUE (original->waitForSet (30000));

    juce::MemoryBlock state;
    original->getStateInformation (state);
    original.reset(); // frees the port for the restored tracker

    auto restored = makeMonitor (2, 512);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (restored->waitForSet (30000));

    for (const auto& [parameterID, value] : settings)
    {
        auto* parameter = restored->parameters.getParameter (parameterID);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), value, 1e-4) << parameterID;
    }
    EXPECT_TRUE (restored->isFuMaInput());
    EXPECT_EQ (restored->getSofaFile(), chosen);
    EXPECT_EQ (restored->getSetStatus().source, chosen.getFullPathName());

    const auto kept = restored->getOscSettings();
    EXPECT_EQ (kept.enabled, osc.enabled);
    EXPECT_EQ (kept.port, osc.port);
    EXPECT_EQ (kept.allInterfaces, osc.allInterfaces);
    EXPECT_EQ (restored->getHeadTracker().getStatus(), tessaphone::monitor::OscHeadTracker::Status::listening);
    EXPECT_EQ (restored->getHeadTracker().getPort(), osc.port);
}

struct RefusedState
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

juce::MemoryBlock binaryOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Stored states that are damaged or made up change nothing: not a parameter, not the set,
// not the tracker.
TEST_F (MonitorSets, ADamagedOrForeignStateChangesNothing)
{
    juce::String deep = "<TessaphoneMonitor>";
    for (int i = 0; i < 20; ++i)
        deep << "<PARAM>";
    for (int i = 0; i < 20; ++i)
        deep << "</PARAM>";
    deep << "</TessaphoneMonitor>";

    juce::String crowded = "<TessaphoneMonitor yaw=\"90\">";
    for (int i = 0; i < 2000; ++i)
        crowded << "<PARAM id=\"yaw\" value=\"90\"/>";
    crowded << "</TessaphoneMonitor>";

    const RefusedState cases[] = {
        { "empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } },
        { "noise",
          [] (const juce::MemoryBlock&) {
              juce::MemoryBlock block (300);
              juce::Random random (4);
              for (size_t i = 0; i < block.getSize(); ++i)
                  block[i] = (char) random.nextInt (256);
              return block;
          } },
        { "cut short", [] (const juce::MemoryBlock& valid) { return juce::MemoryBlock (valid.getData(), valid.getSize() / 2); } },
        { "cut inside the header", [] (const juce::MemoryBlock& valid) { return juce::MemoryBlock (valid.getData(), 6); } },
        { "another plug-in's state", [] (const juce::MemoryBlock&) { return binaryOf ("<TessaphoneConverter sofaPath=\"/x.sofa\"><PARAM id=\"yaw\" value=\"90\"/></TessaphoneConverter>"); } },
        { "nested too deep", [deep] (const juce::MemoryBlock&) { return binaryOf (deep); } },
        { "too many elements", [crowded] (const juce::MemoryBlock&) { return binaryOf (crowded); } },
        { "wrong marker",
          [] (const juce::MemoryBlock& valid) {
              juce::MemoryBlock block (valid);
              block[0] = (char) (block[0] ^ 1);
              return block;
          } },
    };

    // Each case is made from a state of other values: taken in, it would change something.
    juce::MemoryBlock valid;
    {
        auto other = makeMonitor (2, 512, { { id::yaw, -90.0f }, { id::pitch, 30.0f } });
        other->setOscSettings ({ false, 9124, false });
        other->getStateInformation (valid);
    }

    auto monitor = makeMonitor (2, 512, { { id::yaw, 25.0f }, { id::flipRoll, 1.0f } });
    monitor->setSofaFile (chosen);
    monitor->setOscSettings ({ false, 9123, true });
    ASSERT_TRUE (monitor->waitForSet (30000));
    const auto before = stateText (*monitor);
    ASSERT_TRUE (before.contains ("chosen head.sofa")) << before;

    for (const auto& c : cases)
    {
        const auto data = c.make (valid);
        monitor->setStateInformation (data.getData(), (int) data.getSize());
        monitor->waitForSet (30000);
        EXPECT_EQ (stateText (*monitor), before) << c.name;
        EXPECT_EQ (monitor->getSofaFile(), chosen) << c.name;
        EXPECT_EQ (monitor->getSetStatus().source, chosen.getFullPathName()) << c.name;
    }
}
// Stored numbers of any spelling come back in range: long exponents (the framework's own reader
// overflowed an int on them and turned 1e-4294967295 into 10 degrees), values beyond float's
// range clamped like any value outside the parameter's, what is not a finite number as the default.
TEST (MonitorState, StoredNumbersOfAnySpellingComeBackInRange)
{
    const struct
    {
        const char* id;
        const char* stored;
        float expected;
    } table[] = {
        { id::yaw, "1e-4294967295", 0.0f },
        { id::yaw, "-2e-99999999999", 0.0f },
        { id::yaw, "1e4294967297", 180.0f },
        { id::yaw, "-3.4e9999999999", -180.0f },
        { id::pitch, "1e39", 45.0f },
        { id::roll, "-1e39", -45.0f },
        { id::yaw, "nan", 0.0f },
        { id::pitch, "inf", 0.0f },
        { id::yaw, "+12.5", 12.5f },
    };
    // Beyond a double's range without a long exponent: hundreds of digits before or after the
    // point read as what they are (zero, or too large), not by the exponent's sign alone.
    const auto zeros = juce::String::repeatedString ("0", 400);
    const juce::String longDigits[] = { "0." + zeros + "1", "-0." + zeros + "1", "1" + zeros + "e-1", "-1" + zeros };
    const float longExpected[] = { 0.0f, 0.0f, 180.0f, -180.0f };
    std::vector<std::pair<juce::String, float>> rows;
    for (const auto& row : table)
        rows.emplace_back (juce::String (row.id) + "=" + row.stored, row.expected);
    for (size_t i = 0; i < std::size (longDigits); ++i)
        rows.emplace_back (juce::String (id::yaw) + "=" + longDigits[i], longExpected[i]);

    for (const auto& [row, expected] : rows)
    {
        const auto rowId = row.upToFirstOccurrenceOf ("=", false, false);
        const auto stored = row.fromFirstOccurrenceOf ("=", false, false);
        SCOPED_TRACE (row.substring (0, 60));
        BinauralMonitorProcessor monitor;
        // Written as text, so that the value reaches the monitor's reader as stored.
        const juce::String xml = "<TessaphoneMonitor><PARAM id=\"" + rowId + "\" value=\"" + stored + "\"/></TessaphoneMonitor>";
        juce::MemoryOutputStream blob;
        blob.writeInt (0x21324356);
        blob.writeInt ((int) xml.getNumBytesAsUTF8() + 1);
        blob << xml;
        blob.writeByte (0);
        monitor.setStateInformation (blob.getData(), (int) blob.getDataSize());
        auto* parameter = monitor.parameters.getParameter (rowId);
        ASSERT_NE (parameter, nullptr);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), expected);
    }
}
} // namespace
