// SPDX-License-Identifier: GPL-3.0-or-later
#include "PolarPatterns.h"

#include "RotationMatrix.h"

#include <cmath>

namespace tessaphone
{
namespace
{
// Each pattern row is the nine-term product of one harmonic row and the gain vector, times the
// display scale. The sum keeps its sign, so a lobe of opposite polarity stays negative.
void computePattern (const juce::dsp::Matrix<float>& harmonics, const std::array<float, 9>& gains, float scale,
                     juce::dsp::Matrix<float>& pattern)
{
    const size_t rows = harmonics.getNumRows();
    // The constructor gives the patterns 361 rows and the harmonics 360, so the first update
    // replaces each matrix; later updates write in place.
    if (pattern.getNumRows() != rows || pattern.getNumColumns() != 1)
        pattern = juce::dsp::Matrix<float> (rows, 1);

    for (size_t k = 0; k < rows; ++k)
    {
        float sum = 0.0f;
        for (size_t c = 0; c < gains.size(); ++c)
            sum += harmonics (k, c) * gains[c];
        pattern (k, 0) = sum * scale;
    }
}
} // namespace

PolarPatterns::PolarPatterns()
    : circleHarmonics ((size_t) patternPoints, 9),
      displayPattern1 ((size_t) patternPoints + 1, 1),
      displayPattern2 ((size_t) patternPoints + 1, 1)
{
    // Straight ahead on the horizon, then each row the previous one turned by one step of yaw.
    const float ahead[9] = { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0.0f, std::sqrt (3.0f) / 2.0f };
    for (size_t c = 0; c < 9; ++c)
        circleHarmonics (0, c) = ahead[c];

    // One step is 360 / 360 = 1 degree. Row k is built from row k - 1, so the rows have to be
    // filled in ascending order.
    const auto step = Rotation::fromAngles (360.0f / (float) patternPoints, 0.0f, 0.0f, 2);
    for (size_t k = 1; k < (size_t) patternPoints; ++k)
        for (int row = 0; row < 9; ++row)
        {
            float sum = 0.0f;
            for (int column = 0; column < 9; ++column)
                sum += step (row, column) * circleHarmonics (k - 1, (size_t) column);
            circleHarmonics (k, (size_t) row) = sum;
        }
}

void PolarPatterns::update (const DisplayGains& gains)
{
    float scale1 = 1.0f, scale2 = 1.0f;

    if (gains.midSide)
    {
        // Gains of 0.75 and 0.25 give scales of 1 and 1/3. When neither gain is above zero, both
        // scales are 0 and nothing is divided by zero.
        const float largest = std::max (gains.midGain, gains.sideGain);
        scale1 = largest > 0.0f ? gains.midGain / largest : 0.0f;
        scale2 = largest > 0.0f ? gains.sideGain / largest : 0.0f;
    }

    computePattern (circleHarmonics, gains.mic1, scale1, displayPattern1);
    computePattern (circleHarmonics, gains.mic2, scale2, displayPattern2);
}
} // namespace tessaphone
