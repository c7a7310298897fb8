// SPDX-License-Identifier: GPL-3.0-or-later
#include "OfflineConverter.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
 #include <process.h>
#else
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>
// Runs a converter program on audio held in memory and hands back the channels it produced. The
// capsules go into a WAV file in a temporary folder, the program is started on it and waited for,
// and its output file is read back; the folder is removed at the end whether or not a step failed.
// Both WAV directions treat a file as one byte string, packed and unpacked by the small integer
// helpers. Errors travel as text, and an empty text means success.
extern char** environ;
#endif

namespace test
{
namespace
{
namespace fs = std::filesystem;

// Appends the low byte first, as RIFF wants, whatever the machine's own order: 0x1234 becomes 34
// 12. Higher bits are dropped.
void put16 (std::string& out, std::uint32_t v)
{
    out += (char) (v & 0xff);
    out += (char) ((v >> 8) & 0xff);
}

void put32 (std::string& out, std::uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

// Going through unsigned char keeps bytes from 0x80 up from sign-extending. The caller must have
// checked that at + 1 lies inside the string.
std::uint32_t get16 (const std::string& in, std::size_t at) { return (std::uint32_t) (unsigned char) in[at] | (std::uint32_t) (unsigned char) in[at + 1] << 8; }
std::uint32_t get32 (const std::string& in, std::size_t at) { return get16 (in, at) | get16 (in, at + 2) << 16; }

// A 32-bit float WAV file of the given channels.
bool writeFloatWav (const fs::path& file, const std::vector<std::vector<float>>& channels, int rate)
{
    const auto numChannels = (std::uint32_t) channels.size();
    // The first channel sets the length, so the others must be at least as long.
    const auto numFrames = channels.empty() ? 0u : (std::uint32_t) channels[0].size();
    const auto dataBytes = numFrames * numChannels * 4u;

    std::string bytes = "RIFF";
    // Counts all that follows this field: two channels of 100 frames have 800 data bytes, giving 4
    // + 24 + 808 = 836.
    put32 (bytes, 4u + (8u + 16u) + (8u + dataBytes));
    bytes += "WAVEfmt ";
    put32 (bytes, 16);
    put16 (bytes, 3); // IEEE float
    put16 (bytes, numChannels);
    put32 (bytes, (std::uint32_t) rate);
    put32 (bytes, (std::uint32_t) rate * numChannels * 4u);
    put16 (bytes, numChannels * 4u);
    put16 (bytes, 32);
    bytes += "data";
    put32 (bytes, dataBytes);
    for (std::uint32_t i = 0; i < numFrames; ++i)
        for (const auto& channel : channels)
        {
            std::uint32_t word;
            std::memcpy (&word, &channel[i], 4);
            put32 (bytes, word);
        }

    std::ofstream out (file, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return (bool) out;
}

// The channels of a 32-bit float WAV file, or an error.
std::string readFloatWav (const fs::path& file, std::vector<std::vector<float>>& channels)
{
    std::ifstream in (file, std::ios::binary);
    // A file that cannot be opened yields an empty string, which the size test below turns into an
    // error.
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return "not a RIFF WAVE file";

    std::uint32_t numChannels = 0;
    bool isFloat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const auto size = (std::size_t) get32 (bytes, at + 4);
        const auto body = at + 8;
        if (body + size > bytes.size())
            return "chunk " + id + " runs past the end";

        if (id == "fmt " && size >= 16)
        {
            const auto tag = get16 (bytes, body);
            numChannels = get16 (bytes, body + 2);
            const auto bits = get16 (bytes, body + 14);
            // Tag 0xfffe is the extensible format: the real tag is the first two bytes of the GUID
            // at offset 24, hence the 26 bytes required.
            const auto subFormat = tag == 0xfffe && size >= 26 ? get16 (bytes, body + 24) : tag;
            isFloat = subFormat == 3 && bits == 32;
        }
        else if (id == "data")
        {
            // Also refuses a data chunk that comes before its fmt chunk, and keeps the division
            // below from dividing by zero.
            if (! isFloat || numChannels == 0)
                return "not 32-bit float samples";
            // Rounds down, dropping an incomplete last frame: 100 bytes of 8 channels make 3
            // frames.
            const auto numFrames = size / (4u * numChannels);
            channels.assign (numChannels, std::vector<float> (numFrames));
            for (std::size_t i = 0; i < numFrames; ++i)
                for (std::size_t c = 0; c < numChannels; ++c)
                {
                    const auto word = get32 (bytes, body + 4u * (i * numChannels + c));
                    std::memcpy (&channels[c][i], &word, 4);
                }
            return {};
        }
        // Chunks are padded to even length, so a body of 5 bytes moves on by 6.
        at = body + size + (size & 1u);
    }
    return "no data chunk";
}

// Runs the program with the arguments and waits for it; its exit code, or -1.
int runProgram (const std::string& program, const std::vector<std::string>& arguments)
{
#if defined(_WIN32)
    // The C runtime joins the arguments into one command line: quote each.
    std::vector<std::string> quoted { "\"" + program + "\"" };
    for (const auto& a : arguments)
        quoted.push_back ("\"" + a + "\"");
    std::vector<const char*> argv;
    for (const auto& a : quoted)
        argv.push_back (a.c_str());
    argv.push_back (nullptr);
    return (int) _spawnv (_P_WAIT, program.c_str(), argv.data());
#else
    std::vector<std::string> all { program };
    all.insert (all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of `all`, which must stay unchanged until the spawn.
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit code and also gives -1.
    if (waitpid (pid, &status, 0) != pid || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
#endif
}
} // namespace

OfflineResult convertOffline (const std::string& converter, const std::vector<std::vector<float>>& capsules, int rate,
                              const std::vector<std::string>& options)
{
    static std::atomic<int> counter { 0 };
#if defined(_WIN32)
    const auto process = (long) _getpid();
#else
    const auto process = (long) getpid();
#endif
    // The process id separates test processes running at once, the counter the calls within one.
    const auto folder = fs::temp_directory_path() / ("tessaphone-offline-" + std::to_string (process) + "-" + std::to_string (counter++));
    std::error_code ignored;
    // Clears what an earlier process with the same id may have left. A folder that cannot be
    // created shows up as a failed write below.
    fs::remove_all (folder, ignored);
    fs::create_directories (folder, ignored);

    OfflineResult result;
    const auto input = folder / "take.wav";
    const auto output = folder / "converted.wav";
    if (! writeFloatWav (input, capsules, rate))
        result.error = "cannot write " + input.string();
    else
    {
        std::vector<std::string> arguments { input.string(), "-o", output.string(), "--force", "--quiet", "--no-metadata" };
        arguments.insert (arguments.end(), options.begin(), options.end());
        const auto exitCode = runProgram (converter, arguments);
        if (exitCode != 0)
            result.error = converter + " ended with " + std::to_string (exitCode);
        else
            result.error = readFloatWav (output, result.channels);
    }

    fs::remove_all (folder, ignored);
    return result;
}
} // namespace test
