// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateNumber.h"

#include <charconv>
#include <limits>
#include <string>

namespace tessaphone
{
double readStateNumber (const juce::String& text)
{
    auto digits = text.trim().toStdString();
    if (! digits.empty() && digits.front() == '+')
        digits.erase (0, 1);

    double number = 0.0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), number);
    juce::ignoreUnused (end);
    if (error == std::errc::result_out_of_range)
    {
        const auto exponent = digits.find_first_of ("eE");
        const bool tiny = exponent != std::string::npos && exponent + 1 < digits.size() && digits[exponent + 1] == '-';
        const bool negative = digits.front() == '-';
        const double largest = std::numeric_limits<double>::max();
        return tiny ? 0.0 : (negative ? -largest : largest);
    }
    return error == std::errc() ? number : 0.0;
}
} // namespace tessaphone
