/*
 * Reads part files, checks that together they make up one picture, and writes that picture. Run
 * loads each file's header and bands, and Gather compares the headers, looks for repeated and
 * missing parts, and moves each band to its place in a CEncodedPicture. Output starts only after
 * Gather returns an empty message, and goes either straight to standard output or through a
 * temporary file that is committed last. Failures end in Fail, which prints the message and picks
 * the exit status.
 */
#include "cli/CPartJoin.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/CSignalCleanup.h"
#include "image/CEncodedPicture.h"
#include "image/CPartFile.h"
#include "platform/CAtomicFile.h"

namespace {

// Memory running out has the program's status for it, 2; every other failure 1.
int Fail(std::ostream& err, const std::string& message, bool outOfMemory = false) {
    err << "vemblo-render: " << message << '\n';
    return outOfMemory ? 2 : 1;
}

std::string PartName(unsigned part, unsigned nParts) {
    return "part " + std::to_string(part) + "/" + std::to_string(nParts);
}

// Puts the parts' bands into `picture` once all the checks pass; the message otherwise.
std::string Gather(const std::vector<std::string>& paths, std::vector<CPartFile::SHeader>& headers,
                   std::vector<std::vector<CPartFile::SBand>>& bands,
                   std::optional<CEncodedPicture>* picture) {
    // The first file given is the measure for the others, whatever its part number.
    const CPartFile::SHeader& first = headers.front();
    // Each part once, by its number.
    std::map<unsigned, std::size_t> byPart;
    for (std::size_t k = 0; k < headers.size(); ++k) {
        if (const std::string difference = CPartFile::Difference(first, headers[k]);
            !difference.empty()) {
            return "'" + paths[k] + "' does not belong with '" + paths.front() + "': it is " +
                   difference;
        }
        // emplace keeps the entry already there, so on a repeated number `at` leads to the earlier
        // file and both can be named.
        const auto [at, added] = byPart.emplace(headers[k].m_nPart, k);
        if (!added) {
            return "'" + paths[at->second] + "' and '" + paths[k] + "' are both " +
                   PartName(headers[k].m_nPart, first.m_nParts);
        }
    }
    std::string missing;
    unsigned nMissing = 0;
    for (unsigned part = 0; part < first.m_nParts; ++part) {
        if (byPart.count(part) == 0) {
            // With parts 0 and 2 of 4 given, this builds "1, 3".
            missing += (nMissing++ == 0 ? "" : ", ") + std::to_string(part);
        }
    }
    if (nMissing > 0) {
        return std::string(nMissing == 1 ? "part " : "parts ") + missing + " of " +
               std::to_string(first.m_nParts) + " (numbered from 0) " +
               (nMissing == 1 ? "is" : "are") + " missing";
    }
    // Every band of the picture in one part, and only one.
    picture->emplace(first.m_nWidth, first.m_nHeight);
    // The pieces are set by band number below, so the count that follows from the picture's size
    // must be the one the headers state.
    if ((*picture)->GetPieceCount() != first.m_nBands) {
        return "'" + paths.front() + "' is damaged: its band count does not fit its picture size";
    }
    // headers.size() is no valid index and marks a band that nobody holds yet.
    std::vector<std::size_t> holder(first.m_nBands, headers.size());
    for (const auto& [part, k] : byPart) {
        // A part's bands lie one after another in the order of its runs: with runs 2 to 4 and 7 to
        // 8, ends excluded, places 0, 1 and 2 are bands 2, 3 and 7.
        std::size_t place = 0;
        for (const CPartFile::SRun& run : headers[k].m_runs) {
            for (unsigned i = run.m_nFirst; i < run.m_nEnd; ++i) {
                if (holder[i] != headers.size()) {
                    return "'" + paths[holder[i]] + "' (" +
                           PartName(headers[holder[i]].m_nPart, first.m_nParts) + ") and '" +
                           paths[k] + "' (" + PartName(part, first.m_nParts) + ") both hold band " +
                           std::to_string(i);
                }
                holder[i] = k;
                // The bytes are moved out while later bands are still unchecked, so after a
                // non-empty message `picture` may be partly filled and must not be written.
                CPartFile::SBand& band = bands[k][place++];
                (*picture)->SetPiece(i, std::move(band.m_bytes), band.m_checksum);
            }
        }
    }
    for (unsigned i = 0; i < first.m_nBands; ++i) {
        if (holder[i] == headers.size()) {
            return "no part holds band " + std::to_string(i) + " of the " +
                   std::to_string(first.m_nBands);
        }
    }
    // An empty message is success.
    return {};
}

}  // namespace

int CPartJoin::Run(const CRenderOptions& options, std::ostream& err) {
    const std::vector<std::string>& paths = options.GetScenes();
    std::vector<CPartFile::SHeader> headers(paths.size());
    std::vector<std::vector<CPartFile::SBand>> bands(paths.size());
    std::optional<CEncodedPicture> picture;
    // Covers both reading and gathering, since the parts are held in memory together. The writing
    // below reports running out of memory through IsOutOfMemory instead.
    try {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            std::string error;
            int errorNumber = 0;
            if (!CPartFile::Read(paths[k], &headers[k], &bands[k], &error, &errorNumber)) {
                return Fail(err, "cannot join '" + paths[k] + "': " + error, errorNumber == ENOMEM);
            }
        }
        if (const std::string error = Gather(paths, headers, bands, &picture); !error.empty()) {
            return Fail(err, "cannot join the parts: " + error);
        }
    } catch (const std::bad_alloc&) {
        return Fail(err, "not enough memory to join the parts", true);
    }

    // Standard output is written directly, with no temporary file to commit or to clean up.
    if (options.IsStandardOutput()) {
        if (!picture->Write(options.GetFormat(), stdout)) {
            return Fail(err, "cannot write to standard output: " + picture->GetError(),
                        picture->IsOutOfMemory());
        }
        return 0;
    }
    // Declared before the file and so destroyed after it: the watch outlasts the file object on
    // every return below.
    CSignalCleanup cleanup;
    CAtomicFile file(options.GetOutput());
    const bool opened = file.Open();
    cleanup.Watch(file.GetTemporaryPath());
    if (!opened) {
        return Fail(err, file.GetError(), file.IsOutOfMemory());
    }
    if (!picture->Write(options.GetFormat(), file.GetStream())) {
        return Fail(err, "cannot write '" + options.GetOutput() + "': " + picture->GetError(),
                    picture->IsOutOfMemory());
    }
    // The failures above return before this, so only a picture written in full is committed.
    if (!file.Commit()) {
        return Fail(err, file.GetError(), file.IsOutOfMemory());
    }
    return 0;
}
