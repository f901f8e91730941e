#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "render/CScene.h"

/** \brief Reads a large scene text in pieces, several at once, into the scene that one reader
 * makes of the whole text, or into that reader's first error, word for word.
 *
 * The text is cut only before a block whose keyword starts a line (see FindBlockStart). Each
 * piece is read by a reader of its own into a scene of its own, and the scenes are joined in
 * the file's order. Where a piece fails, or holds a second picture or camera, that piece and
 * all after it are read again by one reader that knows what the pieces before them hold, from
 * the line the piece starts on: the error it finds is the one the whole file gives. Only a few
 * pieces' text is held at once, not the whole text.
 */
class CPieceSceneReader {
public:
    /// Gives `length` bytes of the text from `offset`, fewer only where the text ends, and all
    /// of it from there for kToEnd: a view into `buffer`, which it may fill, or into text held
    /// elsewhere. Returns 0, or the errno value of a failed read.
    using Source = std::function<int(std::size_t offset, std::size_t length, std::string* buffer,
                                     std::string_view* bytes)>;
    static constexpr std::size_t kToEnd = std::string_view::npos;

    /// Whether a text of `size` bytes is worth reading in pieces.
    static bool IsLarge(std::size_t size);

    /// Reads `text` under `name` in pieces of about `pieceSize` bytes on up to `threads`
    /// threads; otherwise as CSceneReader::Read, with the same scene or the same error.
    static std::unique_ptr<CScene> Read(std::string_view text, const std::string& name,
                                        unsigned threads, std::size_t pieceSize, std::string* error,
                                        bool* outOfMemory = nullptr);
    /// Reads the regular file open at `descriptor` from byte `start`, about `size` bytes on
    /// (more when it has grown), in pieces of a size chosen for it; its position is left alone.
    /// A read error gives "NAME: reason" when the whole file's reading would meet it.
    static std::unique_ptr<CScene> ReadFile(int descriptor, std::size_t start, std::size_t size,
                                            const std::string& name, unsigned threads,
                                            std::string* error, bool* outOfMemory = nullptr);

    /// The first place at `from` or after in `window` where a piece may start: just after a
    /// line feed, before optional blanks and a block's keyword that a blank or '{' ends, all
    /// within the window; npos when there is none. `from` must be at least 1.
    static std::size_t FindBlockStart(std::string_view window, std::size_t from);

private:
    // Reads the `size` bytes (about) that `source` gives; a failed read's errno in *readError.
    static std::unique_ptr<CScene> ReadPieces(const Source& source, std::size_t size,
                                              const std::string& name, unsigned threads,
                                              std::size_t pieceSize, std::string* message,
                                              int* readError);
};
