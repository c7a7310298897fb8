// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What hosts must see of the converter (and, for the vendor, of every plug-in of the family),
// written down independently of the plug-ins' sources: the host-side tests compare the built
// modules against these values, never against the plug-ins' own tables.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace expected
{
inline constexpr const char* pluginName = "Tessaphone Converter";
inline constexpr const char* vendor = "Brindlecot";
inline constexpr const char* vendorUrl = "https://brindlecot.example";
inline constexpr const char* vendorEmail = "support@brindlecot.example";
inline constexpr const char* version = "1.2.0";
inline constexpr std::uint32_t versionCode = 0x010200;
inline constexpr std::uint32_t manufacturerCode = 0x4D616E75; // 'Manu'
inline constexpr std::uint32_t pluginCode = 0x52747273;       // 'Rtrs'
inline constexpr const char* vst3Subcategories = "Fx|Spatial";
inline constexpr const char* lv2Uri = "https://brindlecot.example/plugins/TessaphoneConverter";
inline constexpr const char* aaxIdentifier = "com.Brindlecot.TessaphoneConverter";
inline constexpr std::uint32_t aaxSoundFieldCategory = 0x200;

inline constexpr const char* stateTag = "TessaphoneParams";

enum class Kind
{
    floating,
    choice,
    boolean
};

// A value of a parameter (denormalised: a choice's index, a boolean's 0 or 1) and the text the
// framework's default formatting gives for it.
struct Text
{
    float value;
    const char* text;
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    const char* label;
    std::vector<Text> texts; // for a choice: every entry in order
};

// Host order.
inline const std::vector<Parameter>& parameters()
{
    static const std::vector<Parameter> table {
        { "trim", "Trim", Kind::floating, -20.0f, 20.0f, 0.1f, 0.0f, "dB", { { -20.0f, "-20.0" }, { 0.0f, "0.0" }, { 20.0f, "20.0" }, { -6.5f, "-6.5" } } },
        { "yaw", "Rotation", Kind::floating, -180.0f, 180.0f, 0.1f, 0.0f, "deg", { { -180.0f, "-180.0" }, { 180.0f, "180.0" }, { 42.3f, "42.3" } } },
        { "pitch", "Tilt (Pitch)", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", { { -45.0f, "-45.0" }, { 45.0f, "45.0" } } },
        { "roll", "Roll", Kind::floating, -45.0f, 45.0f, 0.1f, 0.0f, "deg", { { -45.0f, "-45.0" }, { 45.0f, "45.0" } } },
        { "orientation", "Mic Orientation", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, "", { { 0, "Upright" }, { 1, "Invert" }, { 2, "End Fire" } } },
        { "output", "Output", Kind::choice, 0.0f, 5.0f, 1.0f, 0.0f, "", { { 0, "ambiX 2nd Order" }, { 1, "ambiX 1st Order" }, { 2, "FuMa 2nd Order" }, { 3, "FuMa 1st Order" }, { 4, "Virtual Microphone" }, { 5, "Mid-Side" } } },
        { "filter", "Filter", Kind::choice, 0.0f, 5.0f, 1.0f, 0.0f, "", { { 0, "Type 1" }, { 1, "Type 2" }, { 2, "Type 1 LN" }, { 3, "Type 2 LN" }, { 4, "Previous Custom Filter" }, { 5, "Custom" } } },
        { "highPass", "High Pass Active", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, "", { { 0, "Off" }, { 1, "On" } } },
        { "activateR", "Activate R Channel", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, "", { { 0, "Off" }, { 1, "On" } } },
        { "micWidth", "Mic Width", Kind::floating, 0.0f, 180.0f, 0.5f, 90.0f, "deg", { { 0.0f, "0.0" }, { 90.0f, "90.0" }, { 180.0f, "180.0" }, { 22.5f, "22.5" } } },
        { "micPattern", "Mic Pattern", Kind::floating, 0.0f, 1.0f, 0.01f, 0.5f, "", { { 0.0f, "0.00" }, { 0.5f, "0.50" }, { 1.0f, "1.00" } } },
        { "micType", "Mic Type", Kind::choice, 0.0f, 3.0f, 1.0f, 3.0f, "", { { 0, "Basic" }, { 1, "Max rE" }, { 2, "In-Phase" }, { 3, "Figure 8" } } },
        { "hpCutoff", "High Pass Cut-off", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, "", { { 0, "80 Hz" }, { 1, "120 Hz" }, { 2, "160 Hz" } } },
        { "msPattern", "Mid-Side Pattern", Kind::floating, 0.0f, 2.0f, 0.01f, 1.0f, "", { { 0.0f, "0.00" }, { 1.0f, "1.00" }, { 2.0f, "2.00" } } },
        { "msBalance", "Mid-Side Balance", Kind::floating, -1.0f, 1.0f, 0.01f, 0.0f, "", { { -1.0f, "-1.00" }, { 1.0f, "1.00" }, { -0.25f, "-0.25" } } },
        { "msOutput", "Mid-Side Output", Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f, "", { { 0, "Stereo" }, { 1, "M-S" } } },
    };
    return table;
}

// A value set off the parameter's step grid and the value the plug-in must store for it.
struct Snap
{
    const char* id;
    float set;
    float stored;
};

inline const std::vector<Snap>& snappedValues()
{
    static const std::vector<Snap> table {
        { "trim", -6.53f, -6.5f },
        { "yaw", 33.33f, 33.3f },
        { "pitch", -12.34f, -12.3f },
        { "roll", 7.77f, 7.8f },
        { "micWidth", 45.3f, 45.5f },
        { "micPattern", 0.257f, 0.26f },
        { "msPattern", 1.234f, 1.23f },
        { "msBalance", -0.456f, -0.46f },
    };
    return table;
}
} // namespace expected
