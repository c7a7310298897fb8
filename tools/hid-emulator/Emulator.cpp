// SPDX-License-Identifier: GPL-3.0-or-later
#include "Emulator.h"

#include "WideText.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <sstream>
#include <utility>

namespace hidemu
{
// Stands in for hidapi with one or two emulated microphones held in memory. Entries describe the
// interfaces present at the moment; enumerate lists them, openPath turns one into a handle kept in
// the handle map, and feature reports on that handle reach the firmware of its microphone. Tests
// steer the same state through setters, environment variables or lines from a control channel, and
// read it back through getters and a status text. One mutex guards it all: helpers ending in
// Locked need it held, except in the constructor, and methods that take it must not be called
// while it is held.
struct Emulator::Entry
{
    // Differs for each entry in a list, since openPath finds its entry by this string alone.
    // presentEntriesLocked fills the fields by position, so their order here must match the lists
    // there.
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0;
    std::wstring serialNumber;
    std::wstring manufacturer;
    std::wstring product;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    int interfaceNumber = 0;
    int interfaceIndex = 0; // -1: not the microphone
    int microphone = 0;
};

namespace
{
// What error returns when a stored error string is empty, so an empty string is the only marker
// for "no error".
constexpr const wchar_t* kSuccessText = L"Success";
constexpr const wchar_t* kInvalidHandleText = L"Invalid device handle";

// An enumeration node allocated the way hidapi does, so that hid_free_enumeration frees it.
hid_device_info* makeInfo (const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                           std::uint16_t releaseNumber, const std::wstring& serialNumber,
                           const std::wstring& manufacturer, const std::wstring& product,
                           std::uint16_t usagePage, std::uint16_t usage, int interfaceNumber)
{
    // calloc leaves the fields not set below at zero, and the C allocators match the free calls in
    // freeInfoList. A null result reaches the callers: enumerate ends its list there, and openPath
    // keeps a handle without info.
    auto* info = static_cast<hid_device_info*> (std::calloc (1, sizeof (hid_device_info)));
    if (info == nullptr)
        return nullptr;
    info->path = ::strdup (path.c_str());
    info->vendor_id = vendorId;
    info->product_id = productId;
    info->serial_number = ::wcsdup (serialNumber.c_str());
    info->release_number = releaseNumber;
    info->manufacturer_string = ::wcsdup (manufacturer.c_str());
    info->product_string = ::wcsdup (product.c_str());
    info->usage_page = usagePage;
    info->usage = usage;
    info->interface_number = interfaceNumber;
    info->next = nullptr;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// Frees each node with its strings. The next pointer is read before the node goes, because it lies
// inside the freed memory. A null list is fine, and so is a single node from an open handle, whose
// next is null.
void freeInfoList (hid_device_info* list)
{
    while (list != nullptr)
    {
        auto* next = list->next;
        std::free (list->path);
        std::free (list->serial_number);
        std::free (list->manufacturer_string);
        std::free (list->product_string);
        std::free (list);
        list = next;
    }
}

// Two lower-case hex digits per byte, separated by spaces: the bytes 0, 10, 255 give "00 0a ff".
// No bytes give an empty string.
std::string hexBytes (const std::uint8_t* data, std::size_t count)
{
    std::string text;
    // Room for a space, two digits and the terminating null, the longest text written per byte.
    char byte[4];
    for (std::size_t i = 0; i < count; ++i)
    {
        std::snprintf (byte, sizeof (byte), i == 0 ? "%02x" : " %02x", data[i]);
        text += byte;
    }
    return text;
}

// A variable that is set but empty counts as not set, so callers never see an empty value.
std::optional<std::string> environment (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string (value);
}

void warn (const std::string& message)
{
    std::fprintf (stderr, "tessaphone-hidemu: %s\n", message.c_str());
}
} // namespace

// The static local is built on the first call, and the language guarantees that this happens once
// even when several threads arrive together.
Emulator& Emulator::instance()
{
    // Never destroyed: an application may still call hidapi from its own static destructors.
    static auto* emulator = new Emulator();
    return *emulator;
}

Emulator::Emulator()
{
    // Called without the lock: no other thread can reach the object while it is being constructed.
    resetLocked();
}

// Forces a number into the valid range instead of rejecting it, so array accesses through it stay
// in bounds: -3 becomes 0, and a number too large becomes the last microphone.
int Emulator::microphoneIndex (int microphone)
{
    return std::clamp (microphone, 0, kMicrophoneCount - 1);
}

// The two forms keep the paths of the microphones apart: index 1 gives "/dev/hidraw-emu1" on the
// first and "/dev/hidraw-emu-2-1" on the second.
std::string Emulator::interfacePath (int index, int microphone)
{
    return microphoneIndex (microphone) == 0 ? "/dev/hidraw-emu" + std::to_string (index)
                                             : "/dev/hidraw-emu-2-" + std::to_string (index);
}

std::wstring Emulator::serialNumber (int microphone)
{
    return microphoneIndex (microphone) == 0 ? L"TP-EMU-0001" : L"TP-EMU-0002";
}

std::string Emulator::foreignDevicePath()
{
    return "/dev/hidraw-emu-other";
}

//==============================================================================
void Emulator::reset()
{
    const std::lock_guard lock (mutex);
    resetLocked();
}

// Returns to one plugged microphone with one interface, no faults and zeroed counters. Three
// members are left out on purpose of correctness: generationCount keeps rising so that old
// generations never come back, delayEpoch must not repeat a value a waiting transfer remembers,
// and delayedTransfers is lowered by the waiting transfers themselves.
void Emulator::resetLocked()
{
    // Transfers waiting in a delay look their handle up again afterwards, so after this they find
    // it missing instead of using freed memory.
    closeAllHandlesLocked();
    for (auto& microphone : microphones)
        microphone = Microphone();
    microphones[0].plugged = true;
    microphones[0].generation = ++generationCount;
    releaseNumber = kDefaultReleaseNumber;
    interfaceCount = 1;
    foreignDevicePresent = false;
    // Goes through the helper rather than a plain assignment, so that transfers waiting in a delay
    // are woken.
    setFaultsLocked ({});
    globalError.clear();
    receivedReports.clear();
    openedPaths.clear();
    peakOpenHandles = 0;
    transferCount = 0;
    invalidHandleUses = 0;
    unfreedEnumerations = 0;
    exitCount = 0;
    channel.close();
    reportLogPath.clear();
    nextReadAction = nullptr;
}

// Stores an action for the next getFeatureReport, whichever handle it uses. A second call before
// that read replaces the first action.
void Emulator::holdNextRead (std::function<void()> action)
{
    const std::lock_guard lock (mutex);
    nextReadAction = std::move (action);
}

// The info node is a raw pointer the handle does not free itself, so it has to go before the map
// destroys the handle.
void Emulator::closeAllHandlesLocked()
{
    for (auto& [pointer, handle] : handles)
        freeInfoList (handle->info);
    handles.clear();
}

void Emulator::plug (int microphone)
{
    const std::lock_guard lock (mutex);
    plugLocked (microphone);
    statusChangedLocked();
}

// Plugging in a microphone that is already there changes nothing, so its open handles keep
// working. Otherwise it gets a new generation, which leaves handles from before the unplugging
// dead, and its firmware starts from the power-on state.
void Emulator::plugLocked (int microphone)
{
    auto& m = microphones[(std::size_t) microphoneIndex (microphone)];
    if (m.plugged)
        return;
    m.plugged = true;
    m.generation = ++generationCount;
    m.firmware.powerOn();
}

// Only clears the flag. Open handles stay in the map and fail with "No such device" until they are
// closed, and they stay dead after the next plug because that changes the generation.
void Emulator::unplug (int microphone)
{
    const std::lock_guard lock (mutex);
    microphones[(std::size_t) microphoneIndex (microphone)].plugged = false;
    statusChangedLocked();
}

void Emulator::replug (int microphone)
{
    const std::lock_guard lock (mutex);
    // Cleared first, because plugLocked does nothing for a microphone that is still plugged in.
    // Both steps share one lock, so no other thread sees the device missing in between.
    microphones[(std::size_t) microphoneIndex (microphone)].plugged = false;
    plugLocked (microphone);
    statusChangedLocked();
}

bool Emulator::isPlugged (int microphone) const
{
    const std::lock_guard lock (mutex);
    return microphones[(std::size_t) microphoneIndex (microphone)].plugged;
}

// Shows up in later enumerations and opens. Handles already open keep the number copied into their
// info when they were opened.
void Emulator::setReleaseNumber (std::uint16_t value)
{
    const std::lock_guard lock (mutex);
    releaseNumber = value;
    statusChangedLocked();
}

void Emulator::setInterfaceCount (int count)
{
    const std::lock_guard lock (mutex);
    // At least one interface remains, so a plugged microphone always has its control interface: 0
    // becomes 1.
    interfaceCount = std::clamp (count, 1, kMaxInterfaces);
    statusChangedLocked();
}

void Emulator::setForeignDevicePresent (bool present)
{
    const std::lock_guard lock (mutex);
    // No status update here, since the status text has no line for the other device.
    foreignDevicePresent = present;
}

void Emulator::setFaults (const Faults& newFaults)
{
    const std::lock_guard lock (mutex);
    setFaultsLocked (newFaults);
    statusChangedLocked();
}

// Replaces the whole set of faults. Callers changing one fault pass a modified copy, because the
// comparison needs the old delay still in place to notice a change.
void Emulator::setFaultsLocked (const Faults& newFaults)
{
    // Transfers waiting in the old delay end their wait.
    if (newFaults.transferDelayMs != faults.transferDelayMs)
    {
        // The counter is what ends the wait: a woken transfer compares it with the value it saw at
        // its start. The notification alone only makes it look sooner.
        ++delayEpoch;
        delayChanged.notify_all();
    }
    faults = newFaults;
}

Emulator::Faults Emulator::getFaults() const
{
    const std::lock_guard lock (mutex);
    return faults;
}

Firmware::Report Emulator::getState (int microphone) const
{
    const std::lock_guard lock (mutex);
    return microphones[(std::size_t) microphoneIndex (microphone)].firmware.getState();
}

void Emulator::setStateByte (std::size_t index, std::uint8_t value, int microphone)
{
    const std::lock_guard lock (mutex);
    microphones[(std::size_t) microphoneIndex (microphone)].firmware.setStateByte (index, value);
    statusChangedLocked();
}

// Concerns the first microphone only. The state is stored for later power-ons and also made
// current at once by powering on, without a new generation, so open handles survive.
void Emulator::setPowerOnState (const Firmware::Report& state)
{
    const std::lock_guard lock (mutex);
    microphones[0].firmware.setPowerOnState (state);
    microphones[0].firmware.powerOn();
    statusChangedLocked();
}

Firmware::Offsets Emulator::getStoredOffsets (int microphone) const
{
    const std::lock_guard lock (mutex);
    return microphones[(std::size_t) microphoneIndex (microphone)].firmware.getStoredOffsets();
}

std::vector<Emulator::ReceivedReport> Emulator::getReceivedReports() const
{
    const std::lock_guard lock (mutex);
    return receivedReports;
}

void Emulator::clearReceivedReports()
{
    const std::lock_guard lock (mutex);
    receivedReports.clear();
}

int Emulator::getOpenHandleCount() const
{
    const std::lock_guard lock (mutex);
    return static_cast<int> (handles.size());
}

int Emulator::getPeakOpenHandleCount() const
{
    const std::lock_guard lock (mutex);
    return peakOpenHandles;
}

std::vector<std::string> Emulator::getOpenedPaths() const
{
    const std::lock_guard lock (mutex);
    return openedPaths;
}

int Emulator::getTransferCount() const
{
    const std::lock_guard lock (mutex);
    return transferCount;
}

// Transfers now waiting in delayTransfer. A test can poll this to know that a transfer is under
// way before it unplugs the device or closes the handle.
int Emulator::getDelayedTransferCount() const
{
    const std::lock_guard lock (mutex);
    return delayedTransfers;
}

int Emulator::getInvalidHandleUses() const
{
    const std::lock_guard lock (mutex);
    return invalidHandleUses;
}

int Emulator::getUnfreedEnumerations() const
{
    const std::lock_guard lock (mutex);
    return unfreedEnumerations;
}

int Emulator::getExitCount() const
{
    const std::lock_guard lock (mutex);
    return exitCount;
}

// Looks the pointer up without following it, so a closed or unknown handle gives false and does
// not count as an invalid use.
bool Emulator::isHandleNonBlocking (hid_device* device) const
{
    const std::lock_guard lock (mutex);
    const auto found = handles.find (device);
    return found != handles.end() && found->second->nonBlocking;
}

//==============================================================================
bool Emulator::applyControlLine (const std::string& line, std::string& error)
{
    const auto request = ControlRequest::parse (line, error);
    if (! request)
        return false;

    const std::lock_guard lock (mutex);
    applyLocked (*request);
    return true;
}

// Carries out one parsed request, from applyControlLine or from the channel. It changes members
// directly or through other Locked helpers, since the public setters would lock the mutex a second
// time.
void Emulator::applyLocked (const ControlRequest& request)
{
    using Kind = ControlRequest::Kind;
    using Fault = ControlRequest::Fault;

    switch (request.kind)
    {
        // Returns instead of breaking, so a comment line causes no status write.
        case Kind::comment: return;
        case Kind::plug: plugLocked ((int) request.index); break;
        case Kind::unplug: microphones[(std::size_t) microphoneIndex ((int) request.index)].plugged = false; break;
        case Kind::replug:
            // Same order as in replug: the flag must be down or plugLocked would return early.
            microphones[(std::size_t) microphoneIndex ((int) request.index)].plugged = false;
            plugLocked ((int) request.index);
            break;
        case Kind::release: releaseNumber = static_cast<std::uint16_t> (request.number); break;
        case Kind::interfaces: interfaceCount = std::clamp (static_cast<int> (request.number), 1, kMaxInterfaces); break;
        case Kind::setByte: microphones[0].firmware.setStateByte (request.index, static_cast<std::uint8_t> (request.number)); break;
        case Kind::clearFaults: setFaultsLocked ({}); break;
        case Kind::fault:
        {
            // Works on a copy so that setFaultsLocked can compare old and new delay. Changing the
            // member in place would make them equal, and waiting transfers would not be woken. The
            // copy also keeps the other faults as they are.
            auto changed = faults;
            switch (request.fault)
            {
                case Fault::openRefused: changed.openRefused = request.on; break;
                case Fault::shortRead: changed.shortRead = request.on; break;
                case Fault::zeroWrite: changed.zeroWrite = request.on; break;
                case Fault::transferError:
                    changed.transferError = request.on ? std::optional<std::string> (request.text) : std::nullopt;
                    break;
                // Switching the delay off is the same as a delay of 0, which delayTransfer does
                // not wait for.
                case Fault::delay: changed.transferDelayMs = request.on ? request.number : 0; break;
                case Fault::reversedInterfaces: changed.reversedInterfaces = request.on; break;
                case Fault::outOfRange: changed.outOfRange = request.on; break;
                case Fault::wrongReportId: changed.wrongReportId = request.on; break;
            }
            setFaultsLocked (changed);
            break;
        }
    }
    statusChangedLocked();
}

// On success the status is written straight away, so a reader of the channel need not wait for the
// first change.
bool Emulator::attachControlChannel (const std::string& path, std::string& error)
{
    const std::lock_guard lock (mutex);
    if (! channel.open (path, error))
        return false;
    statusChangedLocked();
    return true;
}

void Emulator::setReportLog (const std::string& path)
{
    const std::lock_guard lock (mutex);
    reportLogPath = path;
}

// Applies lines that arrived since the last look. There is no thread of its own for this: the
// lines take effect when an hidapi call polls, before that call does its work, or while a transfer
// is being delayed. A bad line is reported and skipped, and the ones after it still apply.
void Emulator::pollChannelLocked()
{
    if (! channel.isOpen())
        return;

    for (const auto& line : channel.takeNewLines())
    {
        std::string error;
        if (const auto request = ControlRequest::parse (line, error))
            applyLocked (*request);
        else
            warn ("ignoring control line '" + line + "': " + error);
    }
}

// Expects the report to be in receivedReports already, because the size of that list serves as its
// running number. Clearing the list starts the numbering again at 1.
void Emulator::logReportLocked (const ReceivedReport& report) const
{
    if (reportLogPath.empty())
        return;

    // Opened for appending and closed again for each report, so that the line is written out as
    // soon as the transfer ends. If the file cannot be opened, the report is left out of the log
    // and the transfer still succeeds.
    if (auto* file = std::fopen (reportLogPath.c_str(), "a"))
    {
        const auto& data = report.data;
        // The size test comes first because begin() + 3 would lie past the end of a shorter
        // report. Only three bytes are printed; for longer reports this tells whether anything but
        // zeros follows.
        const bool restZero = data.size() <= 3 || std::all_of (data.begin() + 3, data.end(), [] (auto b) { return b == 0; });
        std::fprintf (file, "report %zu on interface %d (%s): %zu bytes: %s%s\n", receivedReports.size(),
                      report.interfaceNumber, report.path.c_str(), data.size(),
                      hexBytes (data.data(), std::min<std::size_t> (3, data.size())).c_str(),
                      data.size() <= 3 ? "" : restZero ? ", rest zero"
                                                       : ", rest NOT zero");
        std::fclose (file);
    }
}

// To be called after each change that shows in the status text. Without an open channel the text
// is not even built.
void Emulator::statusChangedLocked() const
{
    if (channel.isOpen())
        channel.writeStatus (statusTextLocked());
}

std::string Emulator::getStatusText() const
{
    const std::lock_guard lock (mutex);
    return statusTextLocked();
}

std::string Emulator::statusTextLocked() const
{
    std::ostringstream text;
    // "0x", four digits and the terminating null take seven characters; a 16-bit number needs no
    // more digits.
    char release[8];
    std::snprintf (release, sizeof (release), "0x%04x", releaseNumber);

    text << "plugged: " << (microphones[0].plugged ? "yes" : "no") << "\n";
    text << "second microphone plugged: " << (microphones[1].plugged ? "yes" : "no") << "\n";
    text << "release: " << release << "\n";
    text << "interfaces: " << interfaceCount << "\n";
    text << "faults:";
    if (faults.openRefused)
        text << " open-refused";
    if (faults.shortRead)
        text << " short-read";
    if (faults.truncatedRead > 0)
        text << " truncated-read " << faults.truncatedRead;
    if (faults.zeroWrite)
        text << " zero-write";
    if (faults.transferError)
        text << " transfer-error=\"" << *faults.transferError << "\"";
    if (faults.transferDelayMs > 0)
        text << " delay=" << faults.transferDelayMs << "ms";
    if (faults.reversedInterfaces)
        text << " reversed-interfaces";
    if (faults.outOfRange)
        text << " out-of-range";
    if (faults.wrongReportId)
        text << " wrong-report-id";
    // Repeats the conditions above in the negative, so a new fault has to be added in both places
    // or "none" would appear beside it.
    if (! faults.openRefused && ! faults.shortRead && faults.truncatedRead == 0 && ! faults.zeroWrite && ! faults.transferError
        && faults.transferDelayMs == 0 && ! faults.reversedInterfaces && ! faults.outOfRange && ! faults.wrongReportId)
        text << " none";
    text << "\n";
    text << "open handles: " << handles.size() << "\n";
    text << "reports received: " << receivedReports.size() << "\n";
    if (! receivedReports.empty())
    {
        const auto& last = receivedReports.back().data;
        // The minimum keeps hexBytes inside a report shorter than three bytes.
        text << "last report: " << hexBytes (last.data(), std::min<std::size_t> (3, last.size())) << "\n";
    }
    const auto& state = microphones[0].firmware.getState();
    text << "state bytes 0-18: " << hexBytes (state.data(), 19) << "\n";
    const auto& stored = microphones[0].firmware.getStoredOffsets();
    text << "stored offsets: " << hexBytes (stored.data(), stored.size()) << "\n";
    return text.str();
}

// Reads each setting once and applies it through the public methods, which take the lock
// themselves, so the caller must not hold it. A faulty value is reported and skipped, and the
// remaining variables are still read.
void Emulator::configureFromEnvironment()
{
    std::string error;
    const auto applyLine = [this, &error] (const char* variable, const std::string& line) {
        if (! applyControlLine (line, error))
            warn (std::string ("ignoring ") + variable + ": " + error);
    };

    if (const auto value = environment ("TESSAPHONE_HIDEMU_PLUGGED"))
    {
        if (*value == "1" || *value == "yes" || *value == "true")
            plug();
        else if (*value == "0" || *value == "no" || *value == "false")
            unplug();
        else
            warn ("ignoring TESSAPHONE_HIDEMU_PLUGGED: use 1 or 0");
    }

    if (const auto value = environment ("TESSAPHONE_HIDEMU_RELEASE"))
        applyLine ("TESSAPHONE_HIDEMU_RELEASE", "release " + *value);

    if (const auto value = environment ("TESSAPHONE_HIDEMU_INTERFACES"))
        applyLine ("TESSAPHONE_HIDEMU_INTERFACES", "interfaces " + *value);

    if (const auto value = environment ("TESSAPHONE_HIDEMU_STATE"))
    {
        // BYTE=VALUE pairs separated by commas, applied to the power-on state.
        auto state = Firmware::factoryState();
        std::istringstream items (*value);
        for (std::string item; std::getline (items, item, ',');)
        {
            // Without the check for '=' a missing sign would pass the whole item as index, and
            // equals + 1 would wrap round to 0 below and pass it as value too.
            const auto equals = item.find ('=');
            const auto index = equals != std::string::npos ? ControlRequest::parseNumber (item.substr (0, equals), 2055) : std::nullopt;
            const auto byte = equals != std::string::npos ? ControlRequest::parseNumber (item.substr (equals + 1), 255) : std::nullopt;
            if (index && byte && *index >= 1)
                state[*index] = static_cast<std::uint8_t> (*byte);
            else
                warn ("ignoring '" + item + "' in TESSAPHONE_HIDEMU_STATE: use BYTE=VALUE, byte 1 to 2055");
        }
        setPowerOnState (state);
    }

    if (const auto value = environment ("TESSAPHONE_HIDEMU_FAULTS"))
    {
        std::istringstream names (*value);
        // Each name becomes a control line of its own: "a,b" gives "fault a on" and "fault b on".
        // Faults that need a value, the delay and the transfer error, have their own variables
        // below.
        for (std::string name; std::getline (names, name, ',');)
            applyLine ("TESSAPHONE_HIDEMU_FAULTS", "fault " + name + " on");
    }

    if (const auto value = environment ("TESSAPHONE_HIDEMU_DELAY"))
        applyLine ("TESSAPHONE_HIDEMU_DELAY", "fault delay on " + *value);

    if (const auto value = environment ("TESSAPHONE_HIDEMU_TRANSFER_ERROR"))
        applyLine ("TESSAPHONE_HIDEMU_TRANSFER_ERROR", "fault transfer-error on " + *value);

    if (const auto value = environment ("TESSAPHONE_HIDEMU_LOG"))
        setReportLog (*value);

    // Attached last, so that the first status written already shows the settings made above.
    if (const auto value = environment ("TESSAPHONE_HIDEMU_CONTROL"))
        if (! attachControlChannel (*value, error))
            warn (error);
}

//==============================================================================
std::vector<Emulator::Entry> Emulator::presentEntriesLocked() const
{
    std::vector<Entry> entries;

    // The last field is left out and stays 0. Index -1 exempts this device from the refused-open
    // fault and from the check for unplugged devices.
    if (foreignDevicePresent)
        entries.push_back ({ foreignDevicePath(), kForeignVendorId, kForeignProductId, 0x0100, L"", L"Emulated",
                             L"Other HID device", 0x0001, 0x0006, 0, -1 });

    // The second microphone, when plugged in, comes first in the list.
    for (const int microphone : { 1, 0 })
    {
        if (! microphones[(std::size_t) microphone].plugged)
            continue;

        for (int n = 0; n < interfaceCount; ++n)
        {
            // Reversal changes only the order in the list: with three interfaces n = 0, 1, 2 gives
            // i = 2, 1, 0. Path, usage page and interface number all follow i, so each interface
            // keeps its identity.
            const int i = faults.reversedInterfaces ? interfaceCount - 1 - n : n;
            // The first interface is the vendor-defined control interface; the others are not.
            const auto usagePage = static_cast<std::uint16_t> (i == 0 ? kControlUsagePage : i == 1 ? 0x000C
                                                                                                   : 0xFF00 + i);
            entries.push_back ({ interfacePath (i, microphone), kVendorId, kProductId, releaseNumber,
                                 serialNumber (microphone), L"Brindlecot", L"Tessaphone", usagePage, 0x0001,
                                 kFirstInterfaceNumber + i, i, microphone });
        }
    }
    return entries;
}

int Emulator::init()
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    return 0;
}

int Emulator::exit()
{
    // Like hidapi, this frees the library's own data; handles that are still open stay open.
    const std::lock_guard lock (mutex);
    // Only counted and the global error cleared; nothing else is torn down, so init, enumerate and
    // open work as before afterwards.
    ++exitCount;
    globalError.clear();
    return 0;
}

// An ID of 0 matches any device, as in hidapi. The list belongs to the caller, who returns it
// through freeEnumeration.
hid_device_info* Emulator::enumerate (unsigned short vendorId, unsigned short productId)
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    globalError.clear();

    hid_device_info* head = nullptr;
    // Points at the link to fill next, first head and then the next field of the last node, so the
    // first node needs no special case and the order is kept.
    hid_device_info** tail = &head;

    for (const auto& entry : presentEntriesLocked())
    {
        if ((vendorId != 0 && vendorId != entry.vendorId) || (productId != 0 && productId != entry.productId))
            continue;

        *tail = makeInfo (entry.path, entry.vendorId, entry.productId, entry.releaseNumber, entry.serialNumber,
                          entry.manufacturer, entry.product, entry.usagePage, entry.usage, entry.interfaceNumber);
        // Out of memory ends the list early; the nodes made so far are still returned.
        if (*tail == nullptr)
            break;
        tail = &(*tail)->next;
    }

    if (head == nullptr)
        globalError = vendorId == 0 && productId == 0 ? L"No HID devices found in the system."
                                                      : L"No HID devices with requested VID/PID found in the system.";
    else
        ++unfreedEnumerations;

    return head;
}

void Emulator::freeEnumeration (hid_device_info* list)
{
    // Freeing an empty result must not lower the counter, since enumerate did not raise it for
    // one.
    if (list == nullptr)
        return;

    {
        const std::lock_guard lock (mutex);
        --unfreedEnumerations;
    }
    // Outside the lock, since the list belongs to the caller and the emulator keeps no pointer to
    // it.
    freeInfoList (list);
}

// Unlike in enumerate, 0 is no wildcard here. A null serial number accepts the first match, which
// is the second microphone if both are plugged in, and its highest interface if the order is
// reversed.
hid_device* Emulator::open (unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber)
{
    std::string path;
    {
        const std::lock_guard lock (mutex);
        pollChannelLocked();
        for (const auto& entry : presentEntriesLocked())
        {
            if (entry.vendorId == vendorId && entry.productId == productId
                && (serialNumber == nullptr || entry.serialNumber == serialNumber))
            {
                path = entry.path;
                break;
            }
        }

        if (path.empty())
        {
            globalError = L"Device with requested VID/PID/(SerialNumber) not found";
            return nullptr;
        }
    }
    // The block above has released the lock, which openPath takes again. If the device disappears
    // in between, openPath searches anew and fails in the usual way.
    return openPath (path.c_str());
}

hid_device* Emulator::openPath (const char* path)
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    globalError.clear();

    // A null path becomes an empty one, which matches no entry and so ends in the ordinary "No
    // such file" error.
    const std::string wanted = path != nullptr ? path : "";
    const auto entries = presentEntriesLocked();
    const auto entry = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.path == wanted; });

    if (entry == entries.end())
    {
        globalError = widen ("Failed to open a device with path '" + wanted + "': No such file or directory");
        return nullptr;
    }

    // The refusal applies to the microphones only; the other device, with index -1, can still be
    // opened.
    if (entry->interfaceIndex >= 0 && faults.openRefused)
    {
        globalError = widen ("Failed to open a device with path '" + wanted + "': Permission denied");
        return nullptr;
    }

    auto handle = std::make_unique<hid_device>();
    handle->path = entry->path;
    handle->interfaceIndex = entry->interfaceIndex;
    handle->microphone = entry->microphone;
    // Remembered so that deviceGoneLocked can tell this plug-in from a later one.
    handle->generation = microphones[(std::size_t) entry->microphone].generation;
    // A snapshot taken at opening: strings and release number read through the handle stay the
    // same whatever changes later. The node belongs to the handle and is freed on close.
    handle->info = makeInfo (entry->path, entry->vendorId, entry->productId, entry->releaseNumber, entry->serialNumber,
                             entry->manufacturer, entry->product, entry->usagePage, entry->usage, entry->interfaceNumber);

    // Taken before the move, which leaves handle empty. The map owns the object, and the bare
    // pointer given to the caller is also its key.
    auto* pointer = handle.get();
    handles.emplace (pointer, std::move (handle));
    // Reached only by successful opens; refused or unknown paths are not recorded.
    openedPaths.push_back (wanted);
    peakOpenHandles = std::max (peakOpenHandles, static_cast<int> (handles.size()));
    statusChangedLocked();
    return pointer;
}

void Emulator::close (hid_device* device)
{
    const std::lock_guard lock (mutex);
    // Closing null is allowed and not counted as an invalid use.
    if (device == nullptr)
        return;

    const auto found = handles.find (device);
    if (found == handles.end())
    {
        ++invalidHandleUses; // closing twice or closing a stranger's handle
        return;
    }

    freeInfoList (found->second->info);
    handles.erase (found);
    statusChangedLocked();
}

// Follows the pointer only after finding it in the map, so a closed handle is caught without
// touching its freed memory. It also clears the last error, so error reports on the latest checked
// call; a caller that fails must set the text after this.
hid_device* Emulator::validHandleLocked (hid_device* device, const char* what)
{
    if (device != nullptr && handles.count (device) != 0)
    {
        device->lastError.clear();
        return device;
    }

    ++invalidHandleUses;
    warn (std::string (what) + " called with " + (device == nullptr ? "a null" : "a closed or unknown") + " handle");
    return nullptr;
}

// A handle is dead when its microphone is unplugged or was plugged in again since: opened at
// generation 3, it no longer matches once a replug makes it 4. The operation text becomes the
// front of the error message. Needs a handle that validHandleLocked has accepted.
bool Emulator::deviceGoneLocked (hid_device* device, const char* operation)
{
    const auto& microphone = microphones[(std::size_t) device->microphone];
    if (device->interfaceIndex < 0 || (microphone.plugged && device->generation == microphone.generation))
        return false;

    device->lastError = widen (std::string (operation) + "No such device");
    return true;
}

// Fails in every case; the checks only decide which error is left on the handle.
int Emulator::write (hid_device* device, const unsigned char*, std::size_t)
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    auto* handle = validHandleLocked (device, "hid_write");
    if (handle == nullptr || deviceGoneLocked (handle, ""))
        return -1;

    // The microphone has no output reports: the interrupt transfer stalls.
    handle->lastError = L"Broken pipe";
    return -1;
}

int Emulator::read (hid_device* device, unsigned char*, std::size_t, int)
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    auto* handle = validHandleLocked (device, "hid_read");
    if (handle == nullptr || deviceGoneLocked (handle, "hid_read: "))
        return -1;

    // The microphone sends no input reports; even a blocking read returns at once with nothing.
    return 0;
}

int Emulator::setNonBlocking (hid_device* device, int nonBlocking)
{
    const std::lock_guard lock (mutex);
    auto* handle = validHandleLocked (device, "hid_set_nonblocking");
    if (handle == nullptr)
        return -1;
    handle->nonBlocking = nonBlocking != 0;
    return 0;
}

// Needs the lock held and holds it again on return, but other threads may have closed handles,
// unplugged or changed faults meanwhile. Callers therefore check the handle and read the faults
// only afterwards.
void Emulator::delayTransfer (std::unique_lock<std::mutex>& lock)
{
    // Waits with the lock released, looking at the control channel now and then: a line that
    // lifts or changes the delay ends the wait.
    using Clock = std::chrono::steady_clock;
    // Any change of the delay ends the wait, even a change to another non-zero value: going from
    // 5000 to 100 ms lets the transfer continue at once rather than start a new wait.
    const auto epoch = delayEpoch;
    const auto end = Clock::now() + std::chrono::milliseconds (faults.transferDelayMs);
    ++delayedTransfers;
    while (faults.transferDelayMs > 0 && delayEpoch == epoch && Clock::now() < end)
    {
        // Waits in slices of at most 50 ms because nothing signals a new control line: a delay of
        // 120 ms takes about 50, 50 and 20. Waking early does no harm, as the loop tests its
        // conditions again.
        delayChanged.wait_for (lock, std::min<Clock::duration> (std::chrono::milliseconds (50), end - Clock::now()));
        pollChannelLocked();
    }
    --delayedTransfers;
}

int Emulator::sendFeatureReport (hid_device* device, const unsigned char* data, std::size_t length)
{
    std::unique_lock lock (mutex);
    pollChannelLocked();
    // Counted before any check, so transfers that fail or use a bad handle are included.
    ++transferCount;
    delayTransfer (lock);

    auto* handle = validHandleLocked (device, "hid_send_feature_report");
    if (handle == nullptr || deviceGoneLocked (handle, "ioctl (SFEATURE): "))
        return -1;

    if (data == nullptr || length == 0)
    {
        handle->lastError = L"ioctl (SFEATURE): Invalid argument";
        return -1;
    }

    // Tested before the interface and report ID, so this fault hits transfers on any valid handle,
    // the other device included.
    if (faults.transferError)
    {
        handle->lastError = widen (*faults.transferError);
        return -1;
    }

    // Only the first interface takes feature reports, and only report ID 0.
    if (handle->interfaceIndex != 0 || data[0] != 0)
    {
        handle->lastError = L"ioctl (SFEATURE): Broken pipe";
        return -1;
    }

    // The transfer reports zero bytes without an error, and the firmware, the list and the log see
    // nothing of it.
    if (faults.zeroWrite)
        return 0;

    microphones[(std::size_t) handle->microphone].firmware.receive (data, length);
    // Keeps a copy of the bytes, as the buffer belongs to the caller. It must come before
    // logReportLocked, which numbers the report by the length of this list.
    receivedReports.push_back ({ handle->path, handle->microphone, kFirstInterfaceNumber + handle->interfaceIndex,
                                 std::vector<std::uint8_t> (data, data + length) });
    logReportLocked (receivedReports.back());
    statusChangedLocked();
    // The whole length including the report ID byte, which hidapi counts as sent.
    return static_cast<int> (length);
}

int Emulator::getFeatureReport (hid_device* device, unsigned char* data, std::size_t length)
{
    // A held read runs its action while the transfer is under way, outside the lock, so that the
    // action may call back into the emulator.
    std::function<void()> whileReading;
    {
        const std::lock_guard lock (mutex);
        // Taken out and cleared in one step under the lock, so the action runs for one read only,
        // even if the action itself starts another read.
        whileReading = std::exchange (nextReadAction, nullptr);
    }
    if (whileReading != nullptr)
        whileReading();

    // Locked only after the action has finished, so an unplug or close made by the action is
    // noticed by the checks below.
    std::unique_lock lock (mutex);
    pollChannelLocked();
    ++transferCount;
    delayTransfer (lock);

    auto* handle = validHandleLocked (device, "hid_get_feature_report");
    if (handle == nullptr || deviceGoneLocked (handle, "ioctl (GFEATURE): "))
        return -1;

    if (data == nullptr || length == 0)
    {
        handle->lastError = L"ioctl (GFEATURE): Invalid argument";
        return -1;
    }

    if (faults.transferError)
    {
        handle->lastError = widen (*faults.transferError);
        return -1;
    }

    // On entry the first byte names the report wanted; on success it is overwritten with the ID of
    // the report returned.
    if (handle->interfaceIndex != 0 || data[0] != 0)
    {
        handle->lastError = L"ioctl (GFEATURE): Broken pipe";
        return -1;
    }

    if (faults.shortRead)
    {
        // Only the report ID arrives: one byte is returned and the rest of the buffer stays as the
        // caller left it.
        data[0] = 0;
        return 1;
    }

    // A copy, so the faults below distort what the host reads while the firmware keeps its real
    // values.
    auto state = microphones[(std::size_t) handle->microphone].firmware.getState();
    if (faults.outOfRange)
    {
        for (const auto byte : { Firmware::kMixByte, Firmware::kHeadphoneByte, Firmware::kMicGainByte })
            state[byte] = static_cast<std::uint8_t> (state[byte] + 32);
        for (std::size_t i = 0; i < Firmware::kCapsuleCount; ++i)
            state[Firmware::kFirstOffsetByte + i] = static_cast<std::uint8_t> (state[Firmware::kFirstOffsetByte + i] + 32);
    }
    if (faults.wrongReportId)
    {
        // Another report, by its ID: its bytes are no settings of this device.
        state[0] = 1;
        for (std::size_t i = 1; i <= Firmware::kMicGainByte; ++i)
            state[i] = static_cast<std::uint8_t> ((state[i] + 7) % 32);
    }

    // The smallest of buffer, report and truncation limit wins: a buffer of 64 with a limit of 10
    // gives 10 bytes, and 10 is returned. A limit of 0 means no truncation.
    auto count = std::min (length, state.size());
    if (faults.truncatedRead > 0)
        count = std::min (count, faults.truncatedRead);
    std::copy_n (state.begin(), count, data);
    return static_cast<int> (count);
}

int Emulator::getInputReport (hid_device* device, unsigned char*, std::size_t)
{
    const std::lock_guard lock (mutex);
    pollChannelLocked();
    auto* handle = validHandleLocked (device, "hid_get_input_report");
    if (handle == nullptr || deviceGoneLocked (handle, "ioctl (GINPUT): "))
        return -1;

    handle->lastError = L"ioctl (GINPUT): Broken pipe";
    return -1;
}

// Answers from the snapshot made at opening and does not ask whether the device is still there, so
// the strings remain readable after unplugging. Fails only for an invalid handle or one without
// info.
int Emulator::getStringLocked (hid_device* device, StringKind kind, wchar_t* text, std::size_t maxlen)
{
    auto* handle = validHandleLocked (device, "hid_get_*_string");
    if (handle == nullptr || handle->info == nullptr)
        return -1;

    const wchar_t* value = kind == StringKind::manufacturer ? handle->info->manufacturer_string
        : kind == StringKind::product                       ? handle->info->product_string
                                                            : handle->info->serial_number;
    copyWide (value != nullptr ? value : L"", text, maxlen);
    return 0;
}

int Emulator::getManufacturerString (hid_device* device, wchar_t* text, std::size_t maxlen)
{
    const std::lock_guard lock (mutex);
    return getStringLocked (device, StringKind::manufacturer, text, maxlen);
}

int Emulator::getProductString (hid_device* device, wchar_t* text, std::size_t maxlen)
{
    const std::lock_guard lock (mutex);
    return getStringLocked (device, StringKind::product, text, maxlen);
}

int Emulator::getSerialNumberString (hid_device* device, wchar_t* text, std::size_t maxlen)
{
    const std::lock_guard lock (mutex);
    return getStringLocked (device, StringKind::serialNumber, text, maxlen);
}

int Emulator::getIndexedString (hid_device* device, int, wchar_t*, std::size_t)
{
    const std::lock_guard lock (mutex);
    auto* handle = validHandleLocked (device, "hid_get_indexed_string");
    if (handle != nullptr)
        handle->lastError = L"hid_get_indexed_string: not supported by hidraw";
    return -1;
}

// The node still belongs to the handle and ends with it. The caller must not pass it to
// freeEnumeration, which would free it a first time and close a second time.
hid_device_info* Emulator::getDeviceInfo (hid_device* device)
{
    const std::lock_guard lock (mutex);
    auto* handle = validHandleLocked (device, "hid_get_device_info");
    return handle != nullptr ? handle->info : nullptr;
}

// Null asks for the error of calls without a handle, such as enumerate and open. The handle is
// looked up directly, because validHandleLocked would clear the very text wanted here. The pointer
// leads into the emulator's own string, so it holds only until that string changes or the handle
// is closed.
const wchar_t* Emulator::error (hid_device* device)
{
    const std::lock_guard lock (mutex);
    if (device == nullptr)
        return globalError.empty() ? kSuccessText : globalError.c_str();

    const auto found = handles.find (device);
    if (found == handles.end())
        return kInvalidHandleText;

    const auto& text = found->second->lastError;
    return text.empty() ? kSuccessText : text.c_str();
}
} // namespace hidemu
