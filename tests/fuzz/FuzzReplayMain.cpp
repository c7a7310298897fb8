// SPDX-License-Identifier: GPL-3.0-or-later
// Replays a fuzzer's corpus (files or folders given as arguments) without libFuzzer, so that
// every build checks the committed inputs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

static int replay (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    return 1;
}

int main (int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    count += replay (entry.path());
        }
        else
            count += replay (path);
    }

    std::printf ("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
