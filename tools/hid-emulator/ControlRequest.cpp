// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlRequest.h"

#include <sstream>
#include <vector>

namespace hidemu
{
namespace
{
// Any run of whitespace separates words, a trailing carriage return included, and no word is ever
// empty, so parse can look at the first character of words[0].
std::vector<std::string> splitWords (const std::string& line)
{
    std::istringstream stream (line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back (word);
    return words;
}

// The rest of the line after the first count words, with its own spacing.
std::string restAfterWords (const std::string& line, std::size_t count)
{
    // Each pass skips the blanks before a word and then the word itself. For "fault transfer-error
    // on Bad  cable" and a count of 3, the result is "Bad  cable" with both inner spaces kept.
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        position = line.find_first_not_of (" \t", position);
        position = line.find_first_of (" \t", position);
        // The line ends with a counted word, so nothing follows it.
        if (position == std::string::npos)
            return {};
    }
    position = line.find_first_not_of (" \t", position);
    if (position == std::string::npos)
        return {};
    const auto end = line.find_last_not_of (" \t\r\n");
    return line.substr (position, end - position + 1);
}

// Names are matched against faultName, which keeps the spelling in one place. A new fault has to
// be added to this list as well, or the channel won't recognise it.
std::optional<ControlRequest::Fault> parseFaultName (const std::string& name)
{
    using F = ControlRequest::Fault;
    for (auto fault : { F::openRefused, F::shortRead, F::zeroWrite, F::transferError, F::delay, F::reversedInterfaces,
                        F::outOfRange, F::wrongReportId })
        if (name == ControlRequest::faultName (fault))
            return fault;
    return std::nullopt;
}
} // namespace

const char* ControlRequest::faultName (Fault fault)
{
    switch (fault)
    {
        case Fault::openRefused: return "open-refused";
        case Fault::shortRead: return "short-read";
        case Fault::zeroWrite: return "zero-write";
        case Fault::transferError: return "transfer-error";
        case Fault::delay: return "delay";
        case Fault::reversedInterfaces: return "reversed-interfaces";
        case Fault::outOfRange: return "out-of-range";
        case Fault::wrongReportId: return "wrong-report-id";
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return "?";
}

std::optional<unsigned> ControlRequest::parseNumber (const std::string& text, unsigned maximum)
{
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at
    // the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr (2) : text;
    const unsigned base = hex ? 16 : 10;

    // Ten digits stay below 2^40 even in hexadecimal, so the 64-bit sum below can't overflow.
    // Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;

    unsigned long long value = 0;
    for (char c : digits)
    {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned> (c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned> (c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned> (c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
    }

    // The comparison is made on the wide value, before the cast could cut off high bits.
    if (value > maximum)
        return std::nullopt;
    return static_cast<unsigned> (value);
}

// The first word picks a branch, and each branch checks its own word count and ranges before
// filling in the request. A refused line gives no request at all, never a half-filled one.
std::optional<ControlRequest> ControlRequest::parse (const std::string& line, std::string& error)
{
    error.clear();
    const auto words = splitWords (line);
    ControlRequest request;

    // Blank lines and comments succeed with the default kind, so the caller can tell them from a
    // refused line, which returns nothing.
    if (words.empty() || words[0][0] == '#')
        return request;

    const auto& verb = words[0];
    const auto fail = [&error] (std::string reason) -> std::optional<ControlRequest> {
        error = std::move (reason);
        return std::nullopt;
    };

    if (verb == "plug" || verb == "unplug" || verb == "replug")
    {
        // With no number the microphone is 1. Surplus words also end up with that default here,
        // which is why the next test checks the word count again.
        const auto microphone = words.size() == 2 ? parseNumber (words[1], 2) : std::optional<unsigned> (1);
        if (words.size() > 2 || ! microphone || *microphone < 1)
            return fail ("usage: " + verb + " [MIC] (1 or 2)");
        request.kind = verb == "plug" ? Kind::plug : verb == "unplug" ? Kind::unplug
                                                                      : Kind::replug;
        // Microphones are numbered from 1 on the channel and from 0 in the request, so "plug 2"
        // gives index 1.
        request.index = *microphone - 1;
        return request;
    }

    if (verb == "release" || verb == "interfaces")
    {
        const bool isRelease = verb == "release";
        // Both verbs need exactly one number. Zero is a valid release but not a valid interface
        // count, hence the extra lower bound below. "release 0x0110" gives 272.
        const auto value = words.size() == 2 ? parseNumber (words[1], isRelease ? 0xffff : 8) : std::nullopt;
        if (! value || (! isRelease && *value < 1))
            return fail (isRelease ? "usage: release NUMBER (0 to 0xffff)" : "usage: interfaces COUNT (1 to 8)");
        request.kind = isRelease ? Kind::release : Kind::interfaces;
        request.number = *value;
        return request;
    }

    if (verb == "set")
    {
        const auto index = words.size() == 3 ? parseNumber (words[1], 2055) : std::nullopt;
        const auto value = words.size() == 3 ? parseNumber (words[2], 255) : std::nullopt;
        // A wrong word count leaves both values empty, so this one test covers it along with the
        // ranges. Byte 0 is refused.
        if (! index || ! value || *index < 1)
            return fail ("usage: set BYTE VALUE (byte 1 to 2055, value 0 to 255)");
        request.kind = Kind::setByte;
        request.index = *index;
        request.number = *value;
        return request;
    }

    if (verb == "fault")
    {
        // "clear" is not a fault name and takes no on or off, so it is handled before the general
        // form.
        if (words.size() == 2 && words[1] == "clear")
        {
            request.kind = Kind::clearFaults;
            return request;
        }

        const auto fault = words.size() >= 3 ? parseFaultName (words[1]) : std::nullopt;
        const bool onOff = words.size() >= 3 && (words[2] == "on" || words[2] == "off");
        // An empty fault compares unequal to every enumerator, and a fault is only found when
        // there are at least three words, so words[2] is not read past the end here or in the next
        // line.
        const bool textAllowed = fault == Fault::transferError && words[2] == "on";
        const bool delayOn = fault == Fault::delay && words[2] == "on";
        const auto delay = delayOn && words.size() == 4 ? parseNumber (words[3], kMaxDelayMs) : std::nullopt;
        // A fourth word is accepted only after "transfer-error on" or "delay on", and the delay
        // requires it: "delay on 250" passes, while "delay on" and "delay off 250" are refused.
        if (! fault || ! onOff || (words.size() > 3 && ! textAllowed && ! delayOn) || (delayOn && ! delay))
            return fail ("usage: fault open-refused|short-read|zero-write|reversed-interfaces|out-of-range|"
                         "wrong-report-id on|off, fault transfer-error on [TEXT]|off, "
                         "fault delay on MILLISECONDS|off, or fault clear");

        request.kind = Kind::fault;
        request.fault = *fault;
        request.on = words[2] == "on";
        if (delay)
            request.number = *delay;
        if (textAllowed)
        {
            // The text is cut from the raw line because the split words have lost their spacing.
            request.text = restAfterWords (line, 3);
            if (request.text.empty())
                request.text = kDefaultTransferError;
        }
        return request;
    }

    return fail ("unknown command '" + verb + "'");
}
} // namespace hidemu
