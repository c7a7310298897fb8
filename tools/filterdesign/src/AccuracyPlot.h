// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FilterEvaluator.h"

#include <string>
#include <vector>

namespace tessaphone::filterdesign
{

// Plots spatial correlation and level of each order over frequency for several sets
// (one curve per family), with the accuracy limits, and saves it as PNG.
class AccuracyPlot
{
public:
    static void render (const std::vector<SetEvaluation>& evaluations, const std::string& title,
                        const std::string& path);
};

} // namespace tessaphone::filterdesign
