// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace hidemu
{
// UTF-8 to wide text (UTF-32 on Linux) and back, independent of the process locale. Invalid bytes
// become U+FFFD.
std::wstring widen (const std::string& utf8);
std::string narrow (const std::wstring& wide);

// Copies text into a caller's buffer of maxlen wide characters, always terminated.
void copyWide (const std::wstring& text, wchar_t* buffer, std::size_t maxlen);
} // namespace hidemu
