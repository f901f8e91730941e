/*
 * Checks that one part of a rendered picture survives being written and read back, that a cut,
 * altered or foreign file is refused with an exact message, and that headers of different pictures
 * are told apart. MakeHeader and MakeBands supply one fixed example, which the tests copy and then
 * spoil. WrittenBytes turns a header and bands into file bytes through the writer, and ReadError
 * passes bytes through the reader and returns its message. Both go through real files in the
 * fixture's scratch directory.
 */
#include "image/CPartFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/CScratchDirectory.h"

namespace {

CPartFile::SHeader MakeHeader() {
    CPartFile::SHeader header;
    header.m_rendererVersion = "9.8.7.6";
    // Gives 1, 8, 15 and so on up to 218 at index 31, with no value repeated, so a shifted or
    // swapped byte would show.
    for (std::size_t i = 0; i < header.m_sceneHash.size(); ++i) {
        header.m_sceneHash[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    header.m_nWidth = 400;
    header.m_nHeight = 640;
    header.m_nScale = 2;
    header.m_nSamples = 3;
    header.m_nPart = 1;
    header.m_nParts = 3;
    // Runs are half-open ranges of band numbers, so the two below name bands 4, 6 and 7 of these
    // 12.
    header.m_nBands = 12;
    // Apart, as round-robin strips are.
    header.m_runs = {{4, 5}, {6, 8}};
    return header;
}

std::vector<CPartFile::SBand> MakeBands() {
    // One entry for each band in the header's runs: a short one, an empty one and a long one. The
    // checksums are arbitrary numbers, because the reader hands them back as stored.
    return {{{1, 2, 3}, 0x01020304u}, {{}, 5u}, {std::vector<std::uint8_t>(70000, 0xAB), 6u}};
}

class CPartFileTest : public ::testing::Test {
protected:
    // The part written to a file, as bytes.
    std::string WrittenBytes(const CPartFile::SHeader& header,
                             const std::vector<CPartFile::SBand>& bands) {
        const std::string path = m_scratch.PathOf("written.vpart");
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        std::string error;
        EXPECT_TRUE(CPartFile::Write(header, bands, stream, &error)) << error;
        // Closing flushes what is still buffered; without it the file could be read back
        // incomplete.
        std::fclose(stream);
        return CScratchDirectory::ReadFile(path);
    }
    // Reads `bytes` as a part file; the error, or empty.
    std::string ReadError(const std::string& bytes) {
        const std::string path = m_scratch.PathOf("read.vpart");
        EXPECT_TRUE(CScratchDirectory::WriteFile(path, bytes));
        CPartFile::SHeader header;
        std::vector<CPartFile::SBand> bands;
        std::string error;
        const bool read = CPartFile::Read(path, &header, &bands, &error);
        // Success and an empty message must go together, so callers can judge the outcome by the
        // message alone.
        EXPECT_EQ(read, error.empty());
        return error;
    }

    CScratchDirectory m_scratch;
};

}  // namespace

TEST_F(CPartFileTest, ReadsBackWhatItWrites) {
    const std::string bytes = WrittenBytes(MakeHeader(), MakeBands());
    EXPECT_EQ(bytes.substr(0, 8), "VMBLPART");
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "VEND");
    const std::string path = m_scratch.PathOf("copy.vpart");
    ASSERT_TRUE(CScratchDirectory::WriteFile(path, bytes));
    CPartFile::SHeader header;
    std::vector<CPartFile::SBand> bands;
    std::string error;
    ASSERT_TRUE(CPartFile::Read(path, &header, &bands, &error)) << error;
    // Difference ignores the part's number and its runs, so those are compared separately below.
    EXPECT_EQ(CPartFile::Difference(MakeHeader(), header), "");
    EXPECT_EQ(header.m_nPart, 1u);
    EXPECT_EQ(header.m_runs, MakeHeader().m_runs);
    EXPECT_EQ(header.GetBandCount(), 3u);
    // Stops the test here on a wrong count, since the loop indexes MakeBands() by the same i.
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].m_bytes, MakeBands()[i].m_bytes);
        EXPECT_EQ(bands[i].m_checksum, MakeBands()[i].m_checksum);
    }
}

TEST_F(CPartFileTest, RefusesCutDamagedAndForeignFiles) {
    const std::string whole = WrittenBytes(MakeHeader(), MakeBands());
    std::string flipped = whole;
    // Byte 117 is among band 4's contents, so no length or count changes and only the checksum can
    // reveal the flip.
    flipped[117] = static_cast<char>(flipped[117] ^ 0x10);
    // A part of the layout before this one, which held no list of runs.
    std::string older = whole;
    // The layout number follows the 8-byte mark at the start; this turns its 2 into 1.
    older[8] = 1;
    // A count of runs that no file could hold.
    std::string countless = whole;
    countless.replace(88, 4, "\xff\xff\xff\xff");
    const auto withRuns = [this](std::vector<CPartFile::SRun> runs) {
        CPartFile::SHeader header = MakeHeader();
        header.m_runs = std::move(runs);
        // Supplies as many empty bands as the runs call for, so that the list of runs is the only
        // thing under test.
        return WrittenBytes(header, std::vector<CPartFile::SBand>(header.GetBandCount()));
    };
    CPartFile::SHeader nonsense = MakeHeader();
    // Parts count from 0, so with 3 parts the last valid number is 2.
    nonsense.m_nPart = 3;
    struct Case {
        std::string bytes;
        const char* error;
    };
    // The cuts walk through the file in order: the count of runs at 88, two runs from 92 to 108,
    // then the bands. An empty file counts as foreign, not as cut short. The refused lists hold an
    // empty run, a reversed one, overlapping ones, ones out of order and one that ends past the 12
    // bands; touching runs, and no runs, are accepted.
    const Case cases[] = {
        {"", "not a vemblo-render part file"},
        {"\x89PNG\r\n\x1a\n and more", "not a vemblo-render part file"},
        {whole.substr(0, 40), "cut short: the file ends inside its header"},
        {whole.substr(0, 92), "cut short: the file ends inside its list of bands"},
        {whole.substr(0, 100), "cut short: the file ends inside its list of bands"},
        {countless, "cut short: the file ends inside its list of bands"},
        {whole.substr(0, 108), "cut short: the file ends before band 4"},
        {whole.substr(0, 113), "cut short: the file ends before band 4"},
        {whole.substr(0, 118), "cut short: the file ends inside band 4"},
        {whole.substr(0, 130), "cut short: the file ends before band 7"},
        {whole.substr(0, 5000), "cut short: the file ends inside band 7"},
        {whole.substr(0, whole.size() - 8), "cut short: the file ends before its end mark"},
        {whole.substr(0, whole.size() - 1), "cut short: the file ends before its end mark"},
        {flipped, "damaged: its checksum does not match its contents"},
        {whole + "x", "damaged: there are bytes after its end"},
        {older, "part file layout 1, but this program reads 2 only"},
        {WrittenBytes(nonsense, {}), "damaged: its header does not make sense"},
        {withRuns({{4, 4}}), "damaged: its list of bands does not make sense"},
        {withRuns({{6, 4}}), "damaged: its list of bands does not make sense"},
        {withRuns({{4, 6}, {5, 7}}), "damaged: its list of bands does not make sense"},
        {withRuns({{6, 8}, {4, 5}}), "damaged: its list of bands does not make sense"},
        {withRuns({{10, 13}}), "damaged: its list of bands does not make sense"},
        {withRuns({{0, 12}}), ""},
        {withRuns({{0, 4}, {4, 12}}), ""},
        {withRuns({}), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.bytes), c.error) << c.bytes.size();
    }
    // The unspoiled bytes must pass, or the refusals above would prove nothing.
    EXPECT_EQ(ReadError(whole), "");
}

TEST(CPartFile, TellsWhatMakesAnotherPicture) {
    struct Case {
        void (*change)(CPartFile::SHeader*);
        const char* difference;
    };
    // The first two changes give no difference, because parts of one picture naturally vary in
    // number and runs. In the messages the other header's value comes first, then ours.
    const Case cases[] = {
        {[](CPartFile::SHeader* h) { h->m_nPart = 2; }, ""},
        {[](CPartFile::SHeader* h) {
             h->m_runs = {{0, 3}};
         },
         ""},
        {[](CPartFile::SHeader* h) { h->m_sceneHash[31] ^= 1; }, "a part of another scene"},
        {[](CPartFile::SHeader* h) { h->m_nScale = 4; }, "a part at --scale 4, not 2"},
        {[](CPartFile::SHeader* h) { h->m_nSamples = 1; }, "a part with --samples 1, not 3"},
        {[](CPartFile::SHeader* h) { h->m_nWidth = 401; }, "a part of a picture of another size"},
        {[](CPartFile::SHeader* h) { h->m_nParts = 4; }, "one of 4 parts, not 3"},
        {[](CPartFile::SHeader* h) { h->m_rendererVersion = "1.0"; },
         "a part made by vemblo-render 1.0, not 9.8.7.6"},
    };
    for (const Case& c : cases) {
        CPartFile::SHeader other = MakeHeader();
        c.change(&other);
        EXPECT_EQ(CPartFile::Difference(MakeHeader(), other), c.difference);
    }
}
