#include "scenefile/CSceneReader.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "parallel/CTaskPool.h"
#include "scene/CObjectArena.h"

namespace {

// Pieces of a few megabytes: enough of them to keep every thread busy to the end, few enough
// that each one's scene is large beside its arena's last, partly used block.
constexpr std::size_t kMinPiece = std::size_t{1} << 20;
constexpr std::size_t kMaxPiece = std::size_t{16} << 20;
constexpr std::size_t kPiecesPerThread = 4;
// Where a piece was meant to end, the next block that starts a line is looked for a window at
// a time, the windows overlapping by more than any line start FindBlockStart takes, and no
// further than kMaxSearch: a text without such a place is read in fewer, longer pieces.
constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kOverlap = 1024;
constexpr std::size_t kMaxSearch = std::size_t{1} << 20;
// Fewer bytes than any sphere of a generated field takes: a piece's list is made about as
// large as it grows, not copied each time it doubles. Room not used is never touched.
constexpr std::size_t kBytesPerObject = 128;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLetter(char c) {
    const unsigned lower = static_cast<unsigned char>(c) | 0x20u;
    return lower >= 'a' && lower <= 'z';
}

// Reads up to `length` bytes at `offset` of `descriptor` into `into`, fewer only at the end of
// the file; `*got` says how many. 0, or the errno value of the failed read.
int ReadAt(int descriptor, std::size_t offset, char* into, std::size_t length, std::size_t* got) {
    *got = 0;
    while (*got < length) {
        const ssize_t n =
            ::pread(descriptor, into + *got, length - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno != 0 ? errno : EIO;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<std::size_t>(n);
    }
    return 0;
}

// The piece size for a text of `size` bytes on `threads` threads.
std::size_t ChoosePieceSize(std::size_t size, unsigned threads) {
    const std::size_t share = size / (kPiecesPerThread * std::max(threads, 1u));
    return std::clamp(share, kMinPiece, kMaxPiece);
}

}  // namespace

bool CSceneReader::IsLargeText(std::size_t size) {
    return size >= 2 * kMinPiece;
}

std::size_t CSceneReader::FindBlockStart(std::string_view window, std::size_t from) {
    // Why a piece may start here. No token holds a line feed: a word ends at whitespace, a
    // string that meets one is an error, and a comment ends at it. So one reader of the whole
    // text reads a line's first byte as the start of a token, or has stopped at an error
    // before it. And a block's keyword read without an error before it is read where a block
    // may start: where '{' is due, where a property's name is (no property bears a block's
    // name), or where a number or a string is, it is an error. A piece that starts here is
    // therefore read as one reader would read the same text after the pieces before it.
    const std::size_t size = window.size();
    std::size_t at = std::max<std::size_t>(from, 1);
    while (at < size) {
        if (window[at - 1] != '\n') {
            const void* feed = std::memchr(window.data() + at, '\n', size - at);
            if (feed == nullptr) {
                return std::string_view::npos;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(feed) - window.data()) + 1;
            continue;
        }
        std::size_t word = at;
        while (word < size && IsBlank(window[word])) {
            ++word;
        }
        std::size_t end = word;
        while (end < size && IsLetter(window[end])) {
            ++end;
        }
        if (end < size &&
            (IsBlank(window[end]) || window[end] == '{' || window[end] == '\r' ||
             window[end] == '\n') &&
            IsBlockKeyword(window.substr(word, end - word))) {
            return at;
        }
        ++at;
    }
    return std::string_view::npos;
}

std::unique_ptr<CScene> CSceneReader::ReadInPieces(std::string_view text, const std::string& name,
                                                   unsigned threads, std::size_t pieceSize,
                                                   std::string* error, bool* outOfMemory) {
    // Captured by one reference, so that the read's function holds it without allocating:
    // what allocates is done inside Run, which reports a failed allocation.
    const struct SArguments {
        std::string_view m_text;
        const std::string& m_name;
        unsigned m_nThreads;
        std::size_t m_nPieceSize;
    } arguments{text, name, threads, std::max<std::size_t>(pieceSize, 1)};
    return Run(
        [&arguments](std::string* message) {
            const std::string_view whole = arguments.m_text;
            const PieceSource source = [whole](std::size_t offset, std::size_t length, std::string*,
                                               std::string_view* bytes) {
                *bytes = offset < whole.size() ? whole.substr(offset, length) : std::string_view();
                return 0;
            };
            int readError = 0;
            return ReadPieces(source, whole.size(), arguments.m_name, arguments.m_nThreads,
                              arguments.m_nPieceSize, message, &readError);
        },
        name, nullptr, error, outOfMemory);
}

namespace {

// Reads pieces of a regular file with pread, which leaves its position alone.
struct SFileSource {
    int m_descriptor;
    std::size_t m_start;
    std::size_t m_size;

    int operator()(std::size_t offset, std::size_t length, std::string* buffer,
                   std::string_view* bytes) const {
        constexpr std::size_t kToEnd = std::string_view::npos;
        const std::size_t want =
            length != kToEnd ? length : (offset < m_size ? m_size - offset : std::size_t{0});
        // Pieces differ a little in length: a buffer grows with room to spare, so that the
        // next piece given to it fits in the pages it has already touched, and what it held
        // for another piece is not copied when it grows. Within its room, only what it has
        // not held before is cleared.
        if (buffer->capacity() < want) {
            buffer->clear();
            buffer->reserve(want + want / 4);
        }
        buffer->resize(want);
        std::size_t got = 0;
        if (const int failure = ReadAt(m_descriptor, m_start + offset, buffer->data(), want, &got);
            failure != 0) {
            return failure;
        }
        buffer->resize(got);
        // To the end: what the size did not tell (a file that grows meanwhile) too.
        if (length == kToEnd && got == want) {
            char chunk[65536];
            for (;;) {
                if (const int failure = ReadAt(m_descriptor, m_start + offset + buffer->size(),
                                               chunk, sizeof chunk, &got);
                    failure != 0) {
                    return failure;
                }
                if (got == 0) {
                    break;
                }
                buffer->append(chunk, got);
            }
        }
        *bytes = *buffer;
        return 0;
    }
};

}  // namespace

std::unique_ptr<CScene> CSceneReader::ReadFileInPieces(int descriptor, std::size_t start,
                                                       std::size_t size, const std::string& name,
                                                       unsigned threads, std::string* error,
                                                       bool* outOfMemory) {
    // Captured by one reference, as in ReadInPieces.
    struct SArguments {
        SFileSource m_file;
        const std::string& m_name;
        unsigned m_nThreads;
        int m_nReadError;
    } arguments{{descriptor, start, size}, name, threads, 0};
    return Run(
        [&arguments](std::string* message) {
            const PieceSource source = arguments.m_file;
            const std::size_t bytes = arguments.m_file.m_size;
            return ReadPieces(source, bytes, arguments.m_name, arguments.m_nThreads,
                              ChoosePieceSize(bytes, arguments.m_nThreads), message,
                              &arguments.m_nReadError);
        },
        name, &arguments.m_nReadError, error, outOfMemory);
}

std::unique_ptr<CScene> CSceneReader::ReadPieces(const PieceSource& source, std::size_t size,
                                                 const std::string& name, unsigned threads,
                                                 std::size_t pieceSize, std::string* message,
                                                 int* readError) {
    // Where the pieces start: the first block that starts a line after each piece's length.
    std::vector<std::size_t> starts{0};
    {
        std::string buffer;
        std::string_view bytes;
        std::size_t target = pieceSize;
        while (target < size) {
            std::size_t found = kToEnd;
            std::size_t at = target;
            while (found == kToEnd && at < size && at - target < kMaxSearch) {
                // From the byte before, which says whether `at` starts a line. A failed read
                // cuts no more: the pieces' own reads meet it where it matters.
                if (source(at - 1, kWindow, &buffer, &bytes) != 0) {
                    at = size;
                    break;
                }
                const std::size_t place = FindBlockStart(bytes, 1);
                if (place != std::string_view::npos) {
                    found = at - 1 + place;
                } else if (bytes.size() < kWindow) {
                    at = size;
                } else {
                    at += kWindow - kOverlap;
                }
            }
            if (found == kToEnd) {
                target = at + pieceSize;
                continue;
            }
            starts.push_back(found);
            target = found + pieceSize;
        }
    }

    struct SPiece {
        std::size_t m_start = 0;
        std::size_t m_length = kToEnd;
        // What the piece's reader made of it; null where it failed or was not read.
        std::unique_ptr<CSceneReader> m_reader;
    };
    std::vector<SPiece> pieces(starts.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].m_start = starts[i];
        pieces[i].m_length = i + 1 < starts.size() ? starts[i + 1] - starts[i] : kToEnd;
    }

    // The join's reader holds the models every piece's meshes share, and the joined scene.
    const std::unique_ptr<CSceneReader> joined(new CSceneReader(std::string_view(), name));
    joined->m_bPiece = true;
    joined->ReadScene();
    std::mutex meshMutex;
    const auto share = [&](CSceneReader& reader) {
        reader.m_bPiece = true;
        reader.m_meshes = &joined->m_ownMeshes;
        reader.m_meshMutex = &meshMutex;
    };

    // The pieces' text buffers go round: a new one for each piece would cost the system's
    // first touch of every page of the text, more than the read itself.
    std::mutex spareMutex;
    std::vector<std::string> spare;
    const auto takeBuffer = [&] {
        const std::lock_guard<std::mutex> lock(spareMutex);
        std::string buffer;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        return buffer;
    };
    const auto giveBack = [&](std::string&& buffer) {
        const std::lock_guard<std::mutex> lock(spareMutex);
        spare.push_back(std::move(buffer));
    };

    // Pieces after one that failed are not read: the first error is at or before that one.
    std::atomic<std::size_t> firstFailed{pieces.size()};
    const auto readPiece = [&](std::size_t i) {
        if (i > firstFailed.load()) {
            return;
        }
        bool read = false;
        try {
            SPiece& piece = pieces[i];
            std::string buffer = takeBuffer();
            std::string_view bytes;
            // A piece shorter than it was (a file cut meanwhile) is not the text that was cut.
            if (source(piece.m_start, piece.m_length, &buffer, &bytes) == 0 &&
                (piece.m_length == kToEnd || bytes.size() == piece.m_length)) {
                std::unique_ptr<CSceneReader> reader(new CSceneReader(bytes, name));
                share(*reader);
                reader->m_nExpectedObjects = bytes.size() / kBytesPerObject;
                if (reader->ReadScene()) {
                    // Every piece is read before the first is joined: the empty end of each
                    // one's last block goes back now, not at the join.
                    reader->m_scene->GetArena().Trim();
                    // Kept for their places only: the text goes with this task.
                    for (std::optional<CSceneLexer::SToken>* kept :
                         {&reader->m_picture, &reader->m_camera}) {
                        if (kept->has_value()) {
                            (*kept)->m_text = std::string_view();
                        }
                    }
                    piece.m_reader = std::move(reader);
                    read = true;
                }
            }
            giveBack(std::move(buffer));
        } catch (const std::bad_alloc&) {
            // Read again below, if no error comes first.
        }
        if (!read) {
            std::size_t seen = firstFailed.load();
            while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
            }
        }
    };
    {
        CTaskPool pool(static_cast<unsigned>(std::min<std::size_t>(threads, pieces.size())));
        pool.Run([&] {
            for (std::size_t i = 1; i < pieces.size(); ++i) {
                pool.Add([&readPiece, i] { readPiece(i); });
            }
            readPiece(0);
        });
    }

    // Joined in the file's order; lines counted on from each piece's end. The list has room
    // for every piece's objects first, so that it is not copied as it grows.
    std::size_t objects = 0;
    for (const SPiece& piece : pieces) {
        objects += piece.m_reader != nullptr ? piece.m_reader->m_scene->GetObjects().GetCount() : 0;
    }
    joined->m_scene->GetObjects().Reserve(objects);
    std::size_t firstLine = 1;
    for (SPiece& piece : pieces) {
        CSceneReader* reader = piece.m_reader.get();
        std::size_t shift = firstLine - 1;
        std::string rest;
        std::unique_ptr<CSceneReader> again;
        if (reader == nullptr || (reader->m_picture && joined->m_picture) ||
            (reader->m_camera && joined->m_camera)) {
            // From here to the end as one reader reads it, knowing what the pieces before
            // hold: what it finds is what the whole text gives.
            std::string_view bytes;
            if (const int failure = source(piece.m_start, kToEnd, &rest, &bytes); failure != 0) {
                *readError = failure;
                return nullptr;
            }
            again.reset(new CSceneReader(bytes, name, firstLine));
            share(*again);
            again->m_picture = joined->m_picture;
            again->m_camera = joined->m_camera;
            if (!again->ReadScene()) {
                *message = again->m_error;
                return nullptr;
            }
            reader = again.get();
            shift = 0;
        }
        const auto shifted = [shift](CSceneLexer::SToken token) {
            token.m_nLine += shift;
            return token;
        };
        // A reader that read again was told of the picture and camera before it: only one it
        // read itself (when there was none before) is taken.
        if (reader->m_picture && !joined->m_picture) {
            joined->m_picture = shifted(*reader->m_picture);
            joined->m_scene->SetSize(reader->m_scene->GetWidth(), reader->m_scene->GetHeight());
            joined->m_scene->SetBackground(reader->m_scene->GetBackground());
        }
        if (reader->m_camera && !joined->m_camera) {
            joined->m_camera = shifted(*reader->m_camera);
            std::copy(std::begin(reader->m_cameraVectors), std::end(reader->m_cameraVectors),
                      std::begin(joined->m_cameraVectors));
        }
        joined->m_scene->Adopt(*reader->m_scene);
        joined->m_end = shifted(reader->m_end);
        firstLine = joined->m_end.m_nLine;
        piece.m_reader.reset();
        if (again != nullptr) {
            break;
        }
    }
    if (!joined->Finish()) {
        *message = joined->m_error;
        return nullptr;
    }
    return std::move(joined->m_scene);
}
