// SPDX-License-Identifier: GPL-3.0-or-later
#include "PeerConvolver.h"

#include <zita-convolver.h>

#include <sched.h>
#include <stdexcept>

// Runs an 8 x 8 filter matrix in zita-convolver: the constructor loads and starts the engine, then
// each process call copies one block in, runs the engine and copies one block out. Both copies
// take their length from blockSize, so callers must supply that many samples.
struct PeerConvolver::Impl
{
    Convproc engine;
    int blockSize = 0;
};

PeerConvolver::PeerConvolver (const juce::AudioBuffer<float>& set, int blockSize) : impl (std::make_unique<Impl>())
{
    impl->blockSize = blockSize;
    const int length = set.getNumSamples();

    // One uniform partition the size of the block: all work happens in the calling thread,
    // like the converter's engines.
    const auto partition = (uint32_t) juce::jlimit ((int) Convproc::MINPART, (int) Convproc::MAXPART, blockSize);
    // The destructor does not run after this throw; the impl member still frees the engine.
    if (impl->engine.configure (8, 8, (uint32_t) length, (uint32_t) blockSize, partition, partition, 0.0f) != 0)
        throw std::runtime_error ("peer convolver refused the configuration");

    // Capsule 2, row 3 reads set channel 8 * 2 + 3 = 19.
    for (int capsule = 0; capsule < 8; ++capsule)
        for (int row = 0; row < 8; ++row)
            impl->engine.impdata_create ((uint32_t) capsule, (uint32_t) row, 1,
                                         const_cast<float*> (set.getReadPointer (8 * capsule + row)), 0, length);

    impl->engine.start_process (0, SCHED_OTHER);
}

PeerConvolver::~PeerConvolver()
{
    impl->engine.stop_process();
    impl->engine.cleanup();
}

void PeerConvolver::process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    // The engine moves its buffer positions as it runs, so the pointers are fetched anew for every
    // block.
    for (uint32_t ch = 0; ch < 8; ++ch)
        std::memcpy (impl->engine.inpdata (ch), in.getReadPointer ((int) ch), sizeof (float) * (size_t) impl->blockSize);

    impl->engine.process (true);

    for (uint32_t ch = 0; ch < 8; ++ch)
        std::memcpy (out.getWritePointer ((int) ch), impl->engine.outdata (ch), sizeof (float) * (size_t) impl->blockSize);
}
