// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The offline converter (tessaphone-convert) as a reference for the host-side tests: it runs the
// processor on a whole take without any plug-in adapter, so what a host gets from the module can
// be compared with it. The take goes through a 32-bit float WAV file in a temporary folder; the
// result comes back the same way.

#include <string>
#include <vector>

namespace test
{
struct OfflineResult
{
    std::string error; // empty when the conversion ran
    std::vector<std::vector<float>> channels;
};

// Converts eight capsule signals (capsule order) at `rate` with the converter's own options
// (e.g. {"--output", "vm"}); the result lines up with the input (the filters' delay removed).
OfflineResult convertOffline (const std::string& converter, const std::vector<std::vector<float>>& capsules, int rate,
                              const std::vector<std::string>& options);
} // namespace test
