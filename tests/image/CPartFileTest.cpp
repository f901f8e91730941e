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
    for (std::size_t i = 0; i < header.m_sceneHash.size(); ++i) {
        header.m_sceneHash[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    header.m_nWidth = 400;
    header.m_nHeight = 640;
    header.m_nScale = 2;
    header.m_nSamples = 3;
    header.m_nPart = 1;
    header.m_nParts = 3;
    header.m_nBands = 12;
    header.m_nFirstBand = 4;
    header.m_nEndBand = 7;
    return header;
}

std::vector<CPartFile::SBand> MakeBands() {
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
    EXPECT_EQ(CPartFile::Difference(MakeHeader(), header), "");
    EXPECT_EQ(header.m_nPart, 1u);
    EXPECT_EQ(header.m_nFirstBand, 4u);
    EXPECT_EQ(header.m_nEndBand, 7u);
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].m_bytes, MakeBands()[i].m_bytes);
        EXPECT_EQ(bands[i].m_checksum, MakeBands()[i].m_checksum);
    }
}

TEST_F(CPartFileTest, RefusesCutDamagedAndForeignFiles) {
    const std::string whole = WrittenBytes(MakeHeader(), MakeBands());
    std::string flipped = whole;
    flipped[105] = static_cast<char>(flipped[105] ^ 0x10);
    std::string version = whole;
    version[8] = 2;
    CPartFile::SHeader nonsense = MakeHeader();
    nonsense.m_nFirstBand = 8;
    struct Case {
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"", "not a vemblo-render part file"},
        {"\x89PNG\r\n\x1a\n and more", "not a vemblo-render part file"},
        {whole.substr(0, 40), "cut short: the file ends inside its header"},
        {whole.substr(0, 96), "cut short: the file ends before band 4"},
        {whole.substr(0, 101), "cut short: the file ends before band 4"},
        {whole.substr(0, 106), "cut short: the file ends inside band 4"},
        {whole.substr(0, 5000), "cut short: the file ends inside band 6"},
        {whole.substr(0, whole.size() - 8), "cut short: the file ends before its end mark"},
        {whole.substr(0, whole.size() - 1), "cut short: the file ends before its end mark"},
        {flipped, "damaged: its checksum does not match its contents"},
        {whole + "x", "damaged: there are bytes after its end"},
        {version, "part file layout 2, but this program reads 1 only"},
        {WrittenBytes(nonsense, {}), "damaged: its header does not make sense"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.bytes), c.error) << c.bytes.size();
    }
    EXPECT_EQ(ReadError(whole), "");
}

TEST(CPartFile, TellsWhatMakesAnotherPicture) {
    struct Case {
        void (*change)(CPartFile::SHeader*);
        const char* difference;
    };
    const Case cases[] = {
        {[](CPartFile::SHeader* h) { h->m_nPart = 2; }, ""},
        {[](CPartFile::SHeader* h) { h->m_nFirstBand = 0; }, ""},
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
