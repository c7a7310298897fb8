// SPDX-License-Identifier: GPL-3.0-or-later
// hid-demo: finds the microphone through the device link, shows its version and state, sends two
// commands and reads the answers back. With --poll SECONDS it then keeps polling as the control
// panel does, printing presence and state changes. Exit code: 0 when every transfer succeeded,
// 1 when no microphone could be found or opened, 3 when a transfer failed. It links the system's hidapi: without a
// microphone attached, preload libtessaphone-hidemu.so to talk to the emulated one.
#include "hid/ControlCommand.h"
#include "hid/DeviceLink.h"
#include "hid/VersionText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
// Walks once through finding, opening, reading, commanding and closing the microphone, printing
// each step, with an optional polling loop before the close. The helpers fetch the device from
// hid::getDevice() instead of taking it as a parameter, so hid::connect has to succeed before they
// are used. This flag starts true, resultText clears it on a failure, and main turns it into the
// exit code.
bool everyTransferSucceeded = true;

juce::String dump (const hid::Report& report)
{
    juce::String text;
    // Starts at 1 to leave out the report ID in byte 0 and ends at the mic gain byte, the last
    // setting shown.
    for (std::size_t i = 1; i <= hid::stateByte::micGain; ++i)
        text << juce::String::toHexString (report[i]).paddedLeft ('0', 2) << (i < hid::stateByte::micGain ? " " : "");
    return text;
}

void print (const juce::String& text)
{
    std::printf ("%s\n", text.toRawUTF8());
    // Output to a pipe or file is buffered in blocks; flushing lets a reader see each line as it
    // happens.
    std::fflush (stdout);
}

// More than formatting: a failed result passed in here makes the exit code 3, and no later success
// sets the flag back.
juce::String resultText (const juce::Result& result)
{
    everyTransferSucceeded = everyTransferSucceeded && result.wasOk();
    return result.wasOk() ? juce::String ("ok") : "failed: \"" + result.getErrorMessage() + "\"";
}

juce::Result readState (hid::Report& report)
{
    // Bytes that a failed or short read does not fill then show as 0 instead of values from an
    // earlier read.
    report.fill (0);
    return hid::getDevice().getFeatureReport (report.data());
}

void sendAndReadBack (const char* name, hid::ControlCommand command, juce::uint8 parameter, std::size_t byte)
{
    const auto report = hid::makeCommandReport (command, parameter);
    const auto sent = hid::getDevice().sendFeatureReport (report.data());
    hid::Report state {};
    // Reads back even when the send failed, so the line shows both outcomes.
    const auto read = readState (state);
    // The parameter is printed in hex and the byte read back in decimal: a gain of 21 appears as
    // 15 and, once applied, as 21.
    print (juce::String ("send ") + name + " (" + juce::String::toHexString (static_cast<int> (command)).paddedLeft ('0', 2)
           + " " + juce::String::toHexString (parameter).paddedLeft ('0', 2) + "): " + resultText (sent)
           + "; read back: " + resultText (read) + ", byte " + juce::String (static_cast<int> (byte)) + " = "
           + juce::String (static_cast<int> (state[byte])));
}

// Reconnects and reads as the panel's timer does, for the given time.
void poll (double seconds)
{
    bool connected = hid::isConnected();
    juce::String lastDump;
    juce::String lastFailure;
    // Twenty ticks of 50 ms make a second, so 2.5 s gives 50 ticks. Time spent in transfers comes
    // on top.
    const auto ticks = static_cast<int> (seconds * 20.0);

    for (int tick = 0; tick < ticks; ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        // Presence is checked before any read. The message appears only on the change from
        // connected to absent, not on every tick.
        if (! hid::isDevicePresent())
        {
            if (connected)
                print ("unplugged: version v" + hid::kAbsentVersionText);
            connected = false;
            continue;
        }

        // Also reached when the microphone is present but could not be opened, so opening is tried
        // again, and reported, on each tick until it works.
        if (! connected)
        {
            const auto info = hid::getDeviceInfo();
            const auto device = hid::connect (info);
            if (device.getHandle() != nullptr)
                device.setNonBlocking();
            connected = hid::isConnected();
            print ("plugged in: " + juce::String (connected ? "reconnected" : "cannot open") + ", version "
                   + hid::versionLabelText (hid::versionText (info.releaseNumber)));
            // Forgetting the old dump makes the first state after a reconnect print even if
            // nothing in it changed.
            lastDump.clear();
        }

        if (! connected)
            continue;

        hid::Report state {};
        const auto result = readState (state);
        const auto failure = result.failed() ? result.getErrorMessage() : juce::String();
        if (failure != lastFailure && failure.isNotEmpty())
            print ("read failed: \"" + failure + "\"");
        // Stores the empty text of a success too, so a repeated error prints once, but prints
        // again if it returns after a good read.
        lastFailure = failure;

        if (const auto text = dump (state); text != lastDump)
            print ("state 1-18: " + text);
        lastDump = dump (state);
    }
}
} // namespace

int main (int argc, char** argv)
{
    double pollSeconds = 0.0;
    // atof gives 0 for text that is not a number, which leaves polling off.
    if (argc == 3 && std::strcmp (argv[1], "--poll") == 0)
        pollSeconds = std::atof (argv[2]);
    else if (argc != 1)
    {
        std::fprintf (stderr, "usage: hid-demo [--poll SECONDS]\n");
        return 2;
    }

    if (! hid::isDevicePresent())
    {
        print ("no microphone found (vendor 0x20b1, product 0x30d2): version v" + hid::kAbsentVersionText);
        return 1;
    }

    const auto info = hid::getDeviceInfo();
    print ("found " + info.manufacturer + " " + info.product + ", serial " + info.serialNumber + ", interface "
           + juce::String (info.interfaceNumber) + ", usage page 0x" + juce::String::toHexString (info.usagePage)
           + ", path " + info.path);
    print ("version " + hid::versionLabelText (hid::versionText (info.releaseNumber)));

    const auto device = hid::connect (info);
    if (device.getHandle() == nullptr)
    {
        print ("cannot open " + info.path);
        return 1;
    }
    print ("connected: " + resultText (device.setNonBlocking()));

    hid::Report state {};
    const auto read = readState (state);
    print ("read state: " + resultText (read));
    print ("state 1-18: " + dump (state));

    // On the emulator's factory state, mute flips byte 4 from 0 to 1 and the gain command takes
    // byte 18 from 10 to 21.
    sendAndReadBack ("mute", hid::ControlCommand::mute, hid::kMuteParameter, hid::stateByte::mute);
    sendAndReadBack ("micGain", hid::ControlCommand::micGain, 21, hid::stateByte::micGain);

    if (pollSeconds > 0.0)
    {
        print ("polling for " + juce::String (pollSeconds) + " s");
        poll (pollSeconds);
    }

    // The device is let go before the library is shut down, since an open handle must not be used
    // after hid_exit.
    hid::disconnect();
    hid::shutdownLibrary();
    print ("disconnected");
    return everyTransferSucceeded ? 0 : 3;
}
