// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LimitedXmlReader.h"

namespace tessaphone
{
// The framework's wrapper of a plug-in's state (the magic "VC2!", a length, UTF-8 XML text up
// to its first zero byte), read with LimitedXmlReader: a project file is data from anywhere,
// never handed to the framework's own XML reader. Nothing when the wrapper is not there, its
// length is zero or less, or the text is not well-formed or goes past a limit.
std::unique_ptr<juce::XmlElement> readStateBlobXml (const void* data, int sizeInBytes, const LimitedXmlReader::Limits& limits,
                                                    LimitedXmlReader::AttributeFilter keepAttribute);
} // namespace tessaphone
