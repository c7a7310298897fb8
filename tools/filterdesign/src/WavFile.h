// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaphone::filterdesign
{

// Multichannel 32-bit integer PCM audio held as interleaved samples.
struct PcmAudio
{
    int sampleRate = 0;
    int channels = 0;
    int frames = 0;
    std::vector<std::int32_t> samples; // frames x channels, interleaved

    std::int32_t at (int frame, int channel) const
    {
        return samples[static_cast<std::size_t> (frame) * static_cast<std::size_t> (channels) + static_cast<std::size_t> (channel)];
    }
};

// Plain RIFF/WAVE writer and reader for 32-bit integer PCM (format tag 1).
class WavFile
{
public:
    // Serialises to a byte image: RIFF header, 16-byte fmt chunk, data chunk.
    static std::vector<std::uint8_t> encode (const PcmAudio& audio);

    // Parses a byte image, walking the chunk list as a general reader would; throws on
    // anything but 32-bit integer PCM.
    static PcmAudio decode (const std::vector<std::uint8_t>& bytes);

    static void write (const std::string& path, const PcmAudio& audio);
    static PcmAudio read (const std::string& path);
    static std::vector<std::uint8_t> readBytes (const std::string& path);
};

} // namespace tessaphone::filterdesign
