/*
 * Sends one filled message through Encode and Decode and compares the fields, then gives the same
 * object cut and lengthened copies of the bytes, which Decode must refuse.
 */
#include "cluster/CBandMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(CBandMessage, ReadsBackWhatItEncodesAndRefusesWhatIsCut) {
    CBandMessage message;
    message.m_nFrame = 7;
    message.m_nWidth = 3200;
    message.m_nHeight = 5120;
    message.m_nFirstBand = 12;
    message.m_nRows = 48;
    message.m_nThreads = 5;
    // 2^40 does not fit in 32 bits, so a count narrowed on the way would come back as 0.
    message.m_rayCounts = CRayCounts{1ull << 40, 3, 5};
    // The empty band between two filled ones shows that a length of zero does not shift what
    // follows.
    message.m_bands = {
        {{1, 2, 3}, 0xDEADBEEFu}, {{}, 1u}, {std::vector<std::uint8_t>(1000, 9), 2u}};
    const std::vector<std::uint8_t> bytes = message.Encode();

    CBandMessage read;
    ASSERT_TRUE(read.Decode(bytes));
    EXPECT_EQ(read.m_nFrame, 7u);
    EXPECT_EQ(read.m_nWidth, 3200u);
    EXPECT_EQ(read.m_nHeight, 5120u);
    EXPECT_EQ(read.m_nFirstBand, 12u);
    EXPECT_EQ(read.m_nRows, 48u);
    EXPECT_EQ(read.m_nThreads, 5u);
    EXPECT_EQ(read.m_rayCounts.m_nPrimary, 1ull << 40);
    EXPECT_EQ(read.m_rayCounts.m_nReflection, 5u);
    ASSERT_EQ(read.m_bands.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.m_bands[i].m_bytes, message.m_bands[i].m_bytes);
        EXPECT_EQ(read.m_bands[i].m_checksum, message.m_bands[i].m_checksum);
    }
    for (const std::size_t size : {std::size_t{0}, std::size_t{20}, bytes.size() - 1}) {
        EXPECT_FALSE(read.Decode(std::vector<std::uint8_t>(
            bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size))))
            << size;
    }
    // One byte too many is refused too: the bytes must end exactly where the message does.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(read.Decode(longer));
}
