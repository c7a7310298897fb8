// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ControlChannel.h"
#include "ControlRequest.h"
#include "EmulatedHandle.h"
#include "Firmware.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct hid_device_ hid_device;

namespace hidemu
{
// An emulated microphone on an emulated HID bus, behind hidapi's C interface (see
// HidApiEntryPoints.cpp). Tests drive it through this class; a process that preloads the shared
// library configures it from TESSAPHONE_HIDEMU_* variables and a control file.
//
// The microphone lists its HID interfaces in order; the first one (usage page 0xFF00) carries the
// feature reports and the others stall them. Unplugging makes every open handle fail with "No such
// device" for good; plugging in again powers the firmware on anew (power-on state, stored capsule
// offsets). A second microphone (index 1, unplugged until plugged) has its own firmware, serial
// number and paths, and is listed before the first.
class Emulator
{
public:
    static constexpr std::uint16_t kVendorId = 0x20B1;
    static constexpr std::uint16_t kProductId = 0x30D2;
    static constexpr std::uint16_t kDefaultReleaseNumber = 0x0123;
    static constexpr std::uint16_t kForeignVendorId = 0xFFFE;
    static constexpr std::uint16_t kForeignProductId = 0x0001;
    static constexpr int kMaxInterfaces = 8;
    static constexpr int kFirstInterfaceNumber = 3; // the audio interfaces come first on the device
    static constexpr std::uint16_t kControlUsagePage = 0xFF00;
    static constexpr int kMicrophoneCount = 2;

    struct Faults
    {
        bool openRefused = false;                 // enumerates, but hid_open_path fails
        bool shortRead = false;                   // a feature-report read returns only the report-ID byte
        std::size_t truncatedRead = 0;            // a feature-report read returns only this many bytes (0: all)
        bool zeroWrite = false;                   // sending a feature report returns 0
        std::optional<std::string> transferError; // every transfer fails with this text
        unsigned transferDelayMs = 0;             // every feature-report transfer first waits this long
        bool reversedInterfaces = false;          // interfaces listed last to first
        bool outOfRange = false;                  // reads carry the 0-31 control bytes raised by 32
        bool wrongReportId = false;               // reads carry report ID 1, and bytes 1-18 are not the device's
    };

    struct ReceivedReport
    {
        std::string path;
        int microphone = 0;
        int interfaceNumber = 0;
        std::vector<std::uint8_t> data; // as passed, length bytes
    };

    // The one emulator of the process; it is never destroyed, so hidapi calls stay valid to the end.
    static Emulator& instance();

    // Back to defaults: plugged in, factory state, one interface, no faults, nothing recorded, no
    // control channel. Frees handles still open.
    void reset();

    // The bus
    void plug (int microphone = 0);
    void unplug (int microphone = 0);
    void replug (int microphone = 0); // out and in again at once, between two of the program's calls
    bool isPlugged (int microphone = 0) const;
    void setReleaseNumber (std::uint16_t releaseNumber);
    void setInterfaceCount (int count); // 1 to kMaxInterfaces
    void setForeignDevicePresent (bool present);
    static std::string interfacePath (int index, int microphone = 0);
    static std::wstring serialNumber (int microphone);
    static std::string foreignDevicePath();

    // Faults
    void setFaults (const Faults& faults);
    Faults getFaults() const;

    // The firmware
    Firmware::Report getState (int microphone = 0) const;
    void setStateByte (std::size_t index, std::uint8_t value, int microphone = 0);
    void setPowerOnState (const Firmware::Report& state); // the first microphone's; also powers it on
    Firmware::Offsets getStoredOffsets (int microphone = 0) const;

    // The next state-report read holds until `action` has run (on the reading thread, with the
    // read in flight): a test's way to make something happen in the middle of a poll.
    void holdNextRead (std::function<void()> action);

    // What the emulator saw
    std::vector<ReceivedReport> getReceivedReports() const;
    void clearReceivedReports();
    int getOpenHandleCount() const;
    int getPeakOpenHandleCount() const;
    std::vector<std::string> getOpenedPaths() const; // every successful open, in order
    int getTransferCount() const;                    // feature-report calls, whatever their outcome
    int getDelayedTransferCount() const;             // transfers waiting in the delay fault right now
    int getInvalidHandleUses() const;                // calls with a null, closed or unknown handle
    int getUnfreedEnumerations() const;              // lists from hid_enumerate not yet freed
    int getExitCount() const;
    bool isHandleNonBlocking (hid_device* device) const;

    // Control channel and environment
    bool applyControlLine (const std::string& line, std::string& error);
    bool attachControlChannel (const std::string& path, std::string& error);
    void setReportLog (const std::string& path); // empty: no log
    std::string getStatusText() const;
    // Reads the TESSAPHONE_HIDEMU_* variables; problems are reported on stderr and ignored.
    void configureFromEnvironment();

    // hidapi back-end, one method per hidapi function
    int init();
    int exit();
    hid_device_info* enumerate (unsigned short vendorId, unsigned short productId);
    void freeEnumeration (hid_device_info* list);
    hid_device* open (unsigned short vendorId, unsigned short productId, const wchar_t* serialNumber);
    hid_device* openPath (const char* path);
    void close (hid_device* device);
    int write (hid_device* device, const unsigned char* data, std::size_t length);
    int read (hid_device* device, unsigned char* data, std::size_t length, int milliseconds);
    int setNonBlocking (hid_device* device, int nonBlocking);
    int sendFeatureReport (hid_device* device, const unsigned char* data, std::size_t length);
    int getFeatureReport (hid_device* device, unsigned char* data, std::size_t length);
    int getInputReport (hid_device* device, unsigned char* data, std::size_t length);
    int getManufacturerString (hid_device* device, wchar_t* text, std::size_t maxlen);
    int getProductString (hid_device* device, wchar_t* text, std::size_t maxlen);
    int getSerialNumberString (hid_device* device, wchar_t* text, std::size_t maxlen);
    int getIndexedString (hid_device* device, int index, wchar_t* text, std::size_t maxlen);
    hid_device_info* getDeviceInfo (hid_device* device);
    const wchar_t* error (hid_device* device);

private:
    struct Entry;
    enum class StringKind
    {
        manufacturer,
        product,
        serialNumber
    };

    Emulator();

    std::vector<Entry> presentEntriesLocked() const;
    hid_device* validHandleLocked (hid_device* device, const char* what);
    bool deviceGoneLocked (hid_device* device, const char* operation);
    int getStringLocked (hid_device* device, StringKind kind, wchar_t* text, std::size_t maxlen);
    struct Microphone
    {
        bool plugged = false;
        std::uint64_t generation = 0;
        Firmware firmware;
    };

    void resetLocked();
    void plugLocked (int microphone);
    void delayTransfer (std::unique_lock<std::mutex>& lock);
    void setFaultsLocked (const Faults& newFaults);
    static int microphoneIndex (int microphone);
    void closeAllHandlesLocked();
    void applyLocked (const ControlRequest& request);
    void pollChannelLocked();
    void logReportLocked (const ReceivedReport& report) const;
    void statusChangedLocked() const;
    std::string statusTextLocked() const;

    mutable std::mutex mutex;

    std::array<Microphone, kMicrophoneCount> microphones;
    std::uint64_t generationCount = 0;
    std::uint16_t releaseNumber = kDefaultReleaseNumber;
    int interfaceCount = 1;
    bool foreignDevicePresent = false;
    Faults faults;

    // A delayed transfer waits on this; a change of the delay ends every wait under way.
    std::condition_variable delayChanged;
    std::uint64_t delayEpoch = 0;
    int delayedTransfers = 0;

    std::map<hid_device*, std::unique_ptr<hid_device>> handles;
    std::wstring globalError;

    std::vector<ReceivedReport> receivedReports;
    std::vector<std::string> openedPaths;
    int peakOpenHandles = 0;
    int transferCount = 0;
    int invalidHandleUses = 0;
    int unfreedEnumerations = 0;
    int exitCount = 0;

    ControlChannel channel;
    std::string reportLogPath;
    std::function<void()> nextReadAction;
};
} // namespace hidemu
