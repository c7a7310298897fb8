// SPDX-License-Identifier: GPL-3.0-or-later
// hidapi's C interface, answered by the emulator. The declarations come from the system's hidapi.h,
// so the signatures match the library that this one stands in for.
#include "Emulator.h"

#include <hidapi/hidapi.h>

namespace
{
// Exports hidapi's C functions and hands the calls to the one process-wide Emulator, so all
// callers share its handles, recorded reports and faults. Arguments and results pass through
// unchanged, and the checks are left to the Emulator. Only the two version functions answer on
// their own, from macros in the hidapi header.
hidemu::Emulator& emulator()
{
    return hidemu::Emulator::instance();
}

// Fixed when this library is built, from the header it was built against. Static storage lets
// hid_version return a pointer that stays valid.
const hid_api_version kVersion { HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH };
} // namespace

// C linkage keeps the plain symbol names, by which the dynamic linker binds a program's hidapi
// calls to these functions when the library is preloaded.
extern "C"
{

    int HID_API_EXPORT HID_API_CALL hid_init (void)
    {
        return emulator().init();
    }

    int HID_API_EXPORT HID_API_CALL hid_exit (void)
    {
        return emulator().exit();
    }

    // The caller owns the returned list and gives it back through hid_free_enumeration; the
    // emulator keeps a count of lists not yet freed.
    struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate (unsigned short vendor_id, unsigned short product_id)
    {
        return emulator().enumerate (vendor_id, product_id);
    }

    void HID_API_EXPORT HID_API_CALL hid_free_enumeration (struct hid_device_info* devs)
    {
        emulator().freeEnumeration (devs);
    }

    HID_API_EXPORT hid_device* HID_API_CALL hid_open (unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
    {
        return emulator().open (vendor_id, product_id, serial_number);
    }

    HID_API_EXPORT hid_device* HID_API_CALL hid_open_path (const char* path)
    {
        return emulator().openPath (path);
    }

    int HID_API_EXPORT HID_API_CALL hid_write (hid_device* dev, const unsigned char* data, size_t length)
    {
        return emulator().write (dev, data, length);
    }

    int HID_API_EXPORT HID_API_CALL hid_read_timeout (hid_device* dev, unsigned char* data, size_t length, int milliseconds)
    {
        return emulator().read (dev, data, length, milliseconds);
    }

    // Shares read() with hid_read_timeout by passing -1, hidapi's value for waiting without a
    // limit. The handle's non-blocking setting is not looked at here.
    int HID_API_EXPORT HID_API_CALL hid_read (hid_device* dev, unsigned char* data, size_t length)
    {
        return emulator().read (dev, data, length, -1);
    }

    int HID_API_EXPORT HID_API_CALL hid_set_nonblocking (hid_device* dev, int nonblock)
    {
        return emulator().setNonBlocking (dev, nonblock);
    }

    int HID_API_EXPORT HID_API_CALL hid_send_feature_report (hid_device* dev, const unsigned char* data, size_t length)
    {
        return emulator().sendFeatureReport (dev, data, length);
    }

    // The buffer works both ways: the caller puts the report ID in byte 0, and the answer comes
    // back in the same memory.
    int HID_API_EXPORT HID_API_CALL hid_get_feature_report (hid_device* dev, unsigned char* data, size_t length)
    {
        return emulator().getFeatureReport (dev, data, length);
    }

    int HID_API_EXPORT HID_API_CALL hid_get_input_report (hid_device* dev, unsigned char* data, size_t length)
    {
        return emulator().getInputReport (dev, data, length);
    }

    // The handle is dead after this call, and the emulator counts later calls that still use it.
    void HID_API_EXPORT HID_API_CALL hid_close (hid_device* dev)
    {
        emulator().close (dev);
    }

    // In this and the other string functions maxlen counts wide characters, not bytes.
    int HID_API_EXPORT_CALL hid_get_manufacturer_string (hid_device* dev, wchar_t* string, size_t maxlen)
    {
        return emulator().getManufacturerString (dev, string, maxlen);
    }

    int HID_API_EXPORT_CALL hid_get_product_string (hid_device* dev, wchar_t* string, size_t maxlen)
    {
        return emulator().getProductString (dev, string, maxlen);
    }

    int HID_API_EXPORT_CALL hid_get_serial_number_string (hid_device* dev, wchar_t* string, size_t maxlen)
    {
        return emulator().getSerialNumberString (dev, string, maxlen);
    }

    // By hidapi's contract this info belongs to the handle, so unlike a list from hid_enumerate it
    // must not be freed by the caller.
    struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info (hid_device* dev)
    {
        return emulator().getDeviceInfo (dev);
    }

    int HID_API_EXPORT_CALL hid_get_indexed_string (hid_device* dev, int string_index, wchar_t* string, size_t maxlen)
    {
        return emulator().getIndexedString (dev, string_index, string, maxlen);
    }

    // A null dev is a legal argument in hidapi: it asks for the last error that belongs to no
    // handle, such as that of a failed open.
    HID_API_EXPORT const wchar_t* HID_API_CALL hid_error (hid_device* dev)
    {
        return emulator().error (dev);
    }

    HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version (void)
    {
        return &kVersion;
    }

    HID_API_EXPORT const char* HID_API_CALL hid_version_str (void)
    {
        return HID_API_VERSION_STR;
    }

} // extern "C"
