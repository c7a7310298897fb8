// SPDX-License-Identifier: GPL-3.0-or-later
// The committed filter files are the generator's output: regenerating a sample rate in
// memory gives the same bytes.

#include "FilterDesigner.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

namespace tessaphone::filterdesign::test
{
namespace
{

TEST (Reproducibility, RegeneratedSetsMatchTheCommittedFilesBitForBit)
{
    const int rate = 48000;
    const FilterDesigner designer;
    for (const FilterSet& set : designer.designRate (rate))
    {
        const SetId id { set.family(), rate };
        const auto committed = WavFile::readBytes (storedPath (id));
        const auto regenerated = WavFile::encode (set.toPcm());
        ASSERT_EQ (committed.size(), regenerated.size()) << storedPath (id);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < committed.size(); ++i)
            differing += committed[i] != regenerated[i] ? 1 : 0;
        EXPECT_EQ (0u, differing) << storedPath (id);
    }
}

} // namespace
} // namespace tessaphone::filterdesign::test
