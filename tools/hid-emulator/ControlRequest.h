// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hidemu
{
// One line of the emulator's control channel, parsed:
//
// plug | unplug | replug [MIC]  plug in, pull out, or both at once (MIC 1, the default, or 2)
// release NUMBER               device release number, 0 to 0xffff
// interfaces COUNT             HID interfaces, 1 to 8
// set BYTE VALUE               change one state-report byte (1 to 2055) as the device would
// fault open-refused|short-read|zero-write|reversed-interfaces|out-of-range|wrong-report-id on|off
// fault transfer-error on [TEXT...] | fault transfer-error off
// fault delay on MILLISECONDS | fault delay off
// fault clear
//
// Numbers are decimal or hexadecimal with a 0x prefix. Blank lines and lines starting with '#' are
// comments.
struct ControlRequest
{
    enum class Kind
    {
        comment,
        plug,
        unplug,
        replug,
        release,
        interfaces,
        setByte,
        fault,
        clearFaults
    };

    enum class Fault
    {
        openRefused,
        shortRead,
        zeroWrite,
        transferError,
        delay,
        reversedInterfaces,
        outOfRange,
        wrongReportId
    };

    Kind kind = Kind::comment;
    unsigned number = 0; // release number, interface count, byte value or delay in milliseconds
    unsigned index = 0;  // state byte for setByte; microphone (0 or 1) for plug, unplug and replug
    Fault fault = Fault::openRefused;
    bool on = false;
    std::string text; // error text of transferError

    static constexpr const char* kDefaultTransferError = "Input/output error";
    static constexpr unsigned kMaxDelayMs = 3600000;

    // The parsed line, or nothing with a reason in error.
    static std::optional<ControlRequest> parse (const std::string& line, std::string& error);

    // Decimal, or hexadecimal with a 0x prefix; nothing when not a number up to maximum.
    static std::optional<unsigned> parseNumber (const std::string& text, unsigned maximum);

    // The names used on the channel and in the status text.
    static const char* faultName (Fault fault);
};
} // namespace hidemu
