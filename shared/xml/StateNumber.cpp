// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateNumber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace tessaphone
{
// Lets std::from_chars do the conversion and walks the digits itself only when that reports a
// value out of range, because number is then left unchanged and the error does not tell too large
// from too small.
double readStateNumber (const juce::String& text)
{
    auto digits = text.trim().toStdString();
    // from_chars accepts a leading minus but not a plus.
    if (! digits.empty() && digits.front() == '+')
        digits.erase (0, 1);

    double number = 0.0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), number);
    // Text after the number is ignored: 12abc reads as 12.
    juce::ignoreUnused (end);
    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: which of the two, from the decimal exponent of
        // the first significant digit (its place before or after the point, plus the exponent
        // written, saturated).
        const bool negative = digits.front() == '-';
        size_t i = negative ? 1 : 0;
        // Positions count digits only, not the point: 0.05 gives seen 3, point 1, first 2.
        long long seen = 0, point = -1, first = -1;
        for (; i < digits.size() && (std::isdigit ((unsigned char) digits[i]) || digits[i] == '.'); ++i)
        {
            if (digits[i] == '.')
                point = seen;
            else if (first < 0 && digits[i] != '0')
                first = seen++;
            else
                ++seen;
        }
        if (point < 0)
            point = seen;

        long long exponent = 0;
        if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E'))
        {
            ++i;
            const bool negativeExponent = i < digits.size() && digits[i] == '-';
            if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
                ++i;
            // The cap of 2 to the 40th keeps the next multiplication by ten within long long,
            // however many digits follow.
            for (; i < digits.size() && std::isdigit ((unsigned char) digits[i]); ++i)
                exponent = std::min (exponent * 10 + (digits[i] - '0'), (long long) 1 << 40);
            if (negativeExponent)
                exponent = -exponent;
        }

        // 1e400 gives 1 - 0 - 1 + 400 = 400, so the largest double; 1e-400 gives -400, so zero.
        const bool tiny = first < 0 || point - first - 1 + exponent < 0;
        const double largest = std::numeric_limits<double>::max();
        return tiny ? (negative ? -0.0 : 0.0) : (negative ? -largest : largest);
    }
    return error == std::errc() ? number : 0.0;
}
} // namespace tessaphone
