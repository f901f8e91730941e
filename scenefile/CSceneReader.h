#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/CColour.h"
#include "kernel/CVector.h"
#include "render/CScene.h"
#include "scenefile/CMeshLoader.h"
#include "scenefile/CSceneKeywords.h"
#include "scenefile/CSceneLexer.h"

/** \brief Reads a scene file (.vsc) into a scene.
 *
 * The text is a sequence of blocks, each a keyword and properties in braces: at most one
 * picture (width, height, background) and one camera (direction, eye, horizontal, vertical),
 * at least one light (position, colour), and any number of spheres (centre, radius), planes
 * (equation a b c d), triangles (vertices, nine numbers) and meshes (a model file, transforms,
 * smooth), which also take a colour, the six material coefficients and the pattern flags
 * tiles, wood and noise. A mesh's model file is named relative to the scene file's folder. Keywords
 * are read in any letter case. A property not given keeps its constructor's value; a missing
 * camera, or a camera vector not given, is the built-in camera's for the picture's size. Objects
 * are added at the head of the list in file order; the lights fill the table in file order, the
 * first appended again.
 */
class CSceneReader {
public:
    /// What messages call standard input, read under the name "-".
    static constexpr const char* kStandardInputName = "<stdin>";

    /// Reads a scene from `text`; `name` is what messages call the file ("-" reads as
    /// kStandardInputName). On failure returns null and sets `error` to
    /// "NAME:LINE:COLUMN: message" (GNU form), or "NAME: message" when memory runs out, which
    /// also sets `*outOfMemory` when given (it is cleared otherwise).
    static std::unique_ptr<CScene> Read(std::string_view text, const std::string& name,
                                        std::string* error, bool* outOfMemory = nullptr);
    /// Reads the file at `path` and then Read; a file that cannot be read gives
    /// "PATH: reason" (strerror text). Null on failure.
    /// A large file is read in pieces on up to `threads` threads (see ReadInPieces), with the
    /// same scene or the same first error.
    static std::unique_ptr<CScene> ReadFile(const std::string& path, std::string* error,
                                            bool* outOfMemory = nullptr, unsigned threads = 1);
    /// Reads `input` under `name`: a regular file whole and then as Read does; anything else
    /// (a pipe, a terminal, a device) as its text arrives, so that the first mistake ends the
    /// reading at once and the memory held is the scene's, not the input's. A read error gives
    /// "NAME: reason". The stream stays open; what it buffered is not read. A large regular
    /// file is read as ReadFile reads it, on up to `threads` threads.
    static std::unique_ptr<CScene> ReadStream(std::FILE* input, const std::string& name,
                                              std::string* error, bool* outOfMemory = nullptr,
                                              unsigned threads = 1);

    /// Whether `word` is a block's keyword (picture, camera, light, sphere, plane, triangle or
    /// mesh), in any letter case.
    static bool IsBlockKeyword(std::string_view word);

    /// Reads `text` as Read does, in pieces of about `pieceSize` bytes on up to `threads`
    /// threads, as a large file is read: with the same scene or the same message.
    static std::unique_ptr<CScene> ReadInPieces(std::string_view text, const std::string& name,
                                                unsigned threads, std::size_t pieceSize,
                                                std::string* error, bool* outOfMemory = nullptr);
    /// Whether a regular file of `size` bytes is read in pieces.
    static bool IsLargeText(std::size_t size);
    /// The first place at `from` or after in `window` where a piece may start: just after a
    /// line feed, before optional blanks and a block's keyword that a blank or '{' ends, all
    /// within the window; npos when there is none. `from` must be at least 1.
    static std::size_t FindBlockStart(std::string_view window, std::size_t from);

private:
    using SToken = CSceneLexer::SToken;

    // Reading in pieces (CSceneReaderPieces.cpp). The text is cut only before a block whose
    // keyword starts a line (see FindBlockStart). Each piece is read by a reader of its own
    // into a scene of its own, a few at once, and the scenes are joined in the file's order.
    // Where a piece fails, or holds a second picture or camera, it and all after it are read
    // again by one reader that knows what the pieces before hold, from the line the piece
    // starts on: the error it finds is the one the whole file gives. Only a few pieces' text
    // is held at once.

    // Gives `length` bytes of the text from `offset`, fewer only where the text ends, and all
    // of it from there for kToEnd: a view into `buffer`, which it may fill, or into text held
    // elsewhere. Returns 0, or the errno value of a failed read.
    using PieceSource = std::function<int(std::size_t offset, std::size_t length,
                                          std::string* buffer, std::string_view* bytes)>;
    static constexpr std::size_t kToEnd = std::string_view::npos;
    // The regular file open at `descriptor` from byte `start`, about `size` bytes on (more
    // when it has grown); its position is left alone. A read error gives "NAME: reason" where
    // the whole file's reading would meet it.
    static std::unique_ptr<CScene> ReadFileInPieces(int descriptor, std::size_t start,
                                                    std::size_t size, const std::string& name,
                                                    unsigned threads, std::string* error,
                                                    bool* outOfMemory);
    // The text of about `size` bytes that `source` gives; a failed read's errno in *readError.
    static std::unique_ptr<CScene> ReadPieces(const PieceSource& source, std::size_t size,
                                              const std::string& name, unsigned threads,
                                              std::size_t pieceSize, std::string* message,
                                              int* readError);

    // `text` starts line `firstLine` of the file.
    CSceneReader(std::string_view text, const std::string& name, std::size_t firstLine = 1);
    CSceneReader(CSceneLexer::Source source, const std::string& name);

    // Reads a scene with `read`, which gives it, or null and the message, and reports as Read
    // does; a read error that `*readError` (when given) holds afterwards is reported in place
    // of the rest.
    using ReadWith = std::function<std::unique_ptr<CScene>(std::string* message)>;
    static std::unique_ptr<CScene> Run(const ReadWith& read, const std::string& name,
                                       const int* readError, std::string* error, bool* outOfMemory);
    // Run with the reader `makeReader` makes.
    static std::unique_ptr<CScene> RunReader(
        const std::function<std::unique_ptr<CSceneReader>()>& makeReader, const std::string& name,
        const int* readError, std::string* error, bool* outOfMemory);

    // The blocks, then (unless m_bPiece) what the whole file decides: Finish.
    bool ReadScene();
    // Reads blocks to the end of the text, which m_end keeps.
    bool ReadBlocks();
    // Fails without a light; adds the first light again, and sets the camera.
    bool Finish();
    bool ReadPicture(const SToken& keyword);
    bool ReadCamera(const SToken& keyword);
    bool ReadLight(const SToken& keyword);
    bool ReadObject(const SToken& keyword, bool sphere);
    bool ReadTriangle(const SToken& keyword);
    bool ReadMesh(const SToken& keyword);

    // What every object takes: the colour, the six coefficients and the pattern flags.
    struct SSurface {
        CColour m_colour;
        double m_coefficients[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
        int m_pattern = 0;
    };
    // Reads the property `name`, the keyword `word`, into `surface` when it is a surface
    // property (colour at index 2, the coefficients at 3 to 8, the flags at 9 to 11) and says
    // so in `*known`; false on a fault.
    bool ReadSurfaceProperty(const SToken& name, CSceneKeywords::EWord word, SSurface* surface,
                             unsigned* seen, bool* known);
    static void ApplySurface(CSceneObject* object, const SSurface& surface);
    // A quoted string for `property`, decoded into `value`; its token in `*token`.
    bool ReadString(const SToken& property, std::string* value, SToken* token);

    // Reads the "{" after a block's keyword into `open`.
    bool ReadOpenBrace(const SToken& keyword, SToken* open);
    // The next property name of the block opened at `open`; false at its "}", and false with
    // m_error set when something else ends the block.
    bool NextProperty(const SToken& open, std::string_view block, SToken* name);
    // Fails on a property the block does not know, or on the keyword of a block where the
    // block opened at `open` should have ended; `expected` lists the block's properties.
    bool FailUnknownProperty(const SToken& open, std::string_view block, const SToken& name,
                             const std::string& expected);
    // Fails on a property given twice in one block: `index` numbers the block's properties,
    // and `seen` collects a bit for each one given.
    bool Claim(unsigned index, const SToken& name, unsigned* seen);

    bool ReadNumber(const SToken& property, double* value);
    bool ReadVector(const SToken& property, CVector* vector);
    bool ReadColour(const SToken& property, CColour* colour);
    // A whole number from `low` to `high`.
    bool ReadWhole(const SToken& property, double low, double high, unsigned* value);
    // A number kept in single precision; negative values fail when `nonNegative`.
    bool ReadSingle(const SToken& property, bool nonNegative, float* value);

    bool Fail(const SToken& at, const std::string& message);
    // Fails on a BadByte or BadString token, at the byte at fault.
    bool FailToken(const SToken& token);
    static std::string Describe(const SToken& token);
    // "LINE:COLUMN".
    std::string Where(const SToken& token) const;

    CSceneLexer m_lexer;
    std::string m_name;
    // The models, loaded once for every mesh that names them: this reader's own, or the one
    // that the readers of a text's pieces share, under m_meshMutex.
    CMeshLoader m_ownMeshes;
    CMeshLoader* m_meshes = &m_ownMeshes;
    std::mutex* m_meshMutex = nullptr;
    // A piece of a larger text: its end is not the file's, and Finish is left to the join.
    bool m_bPiece = false;
    // The objects the scene's list has room for before the first is read.
    std::size_t m_nExpectedObjects = 0;
    // The End token that ended the text.
    SToken m_end;
    std::unique_ptr<CScene> m_scene;
    std::string m_error;
    // Where each property of the current block was given, by its index.
    SToken m_claimed[16];
    // The number ReadNumber read last, for messages about its value.
    SToken m_lastNumber;

    std::optional<SToken> m_picture;
    std::optional<SToken> m_camera;
    std::optional<CVector> m_cameraVectors[4];
};
