/*
 * Builds a CScene from scene text in one forward pass: ReadBlocks takes a block keyword from
 * m_lexer, hands it to that block's reader, and Finish completes the scene once the text ends. The
 * static entry points differ in where the text comes from, and those shown here end in Run, which
 * turns read errors and exhausted memory into a null scene and a message. Block readers share one
 * pattern: ReadOpenBrace, then NextProperty until it returns false, with Claim guarding against
 * duplicates, and the scene's objects made after the closing brace. Errors travel as a false
 * return with the text in m_error, where the first one stands. A false from NextProperty means
 * either '}' or an error, so m_error must be tested after each property loop.
 */
#include "scenefile/CSceneReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "render/CBuiltInScene.h"
#include "scene/CLight.h"
#include "scene/CMesh.h"
#include "scene/CObjectArena.h"
#include "scene/CPlane.h"
#include "scene/CSphere.h"
#include "scene/CTransform.h"
#include "scene/CTriangle.h"
#include "scenefile/CSceneKeywords.h"

namespace {

using Kind = CSceneLexer::Kind;
using EWord = CSceneKeywords::EWord;

// The picture the built-in scene is laid out for, and its sky.
constexpr unsigned kDefaultWidth = 200;
constexpr unsigned kDefaultHeight = 320;
const CColour kDefaultBackground(175, 200, 255);
// The image's sizes are ints.
constexpr double kMaxSize = std::numeric_limits<int>::max();
// Long words are cut short in messages.
constexpr std::size_t kMaxQuoted = 40;

// What unknown-property messages list after a block's own properties.
constexpr const char* kSurfaceProperties =
    ", colour, ambient, diffuse, diffuse_exponent, specular, specular_exponent, reflectance, "
    "tiles, wood or noise";

bool IsDigit(char c) {
    // Compares character codes directly, so the result does not depend on the locale and a
    // negative char is harmless.
    return c >= '0' && c <= '9';
}

// Decimal, with an optional sign, fraction and exponent.
bool IsNumberSyntax(std::string_view text) {
    // One index walks the text through sign, digits, point, fraction and exponent; each part moves
    // it on only if present, and the number is valid if it ends at the text's end.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits are counted on both sides of the point together, so "5." and ".5" pass, while ".",
    // "+" and an empty text do not.
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent letter promises digits: "1e" and "1e+" are refused here, though the part
        // before the letter is a number.
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Anything left over makes it no number: "1.5x" stops at index 3 of 4.
    return i == n;
}

// A word that was meant as a number, though it is not one.
bool LooksNumeric(std::string_view text) {
    // Needs a text that is not empty. ReadNumber passes a Word token, which holds at least one
    // byte, to choose between two messages: "1.2.3" is a malformed number, "red" is no number at
    // all.
    const char c = text.front();
    return IsDigit(c) || c == '+' || c == '-' || c == '.';
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal added in front of a string.
std::string Quoted(std::string_view text, std::string_view tail = "'") {
    // The tail closes the quotation, so a shortened word can end in "...'" instead of a plain
    // quote. The 1 in the reservation is for the opening quote.
    std::string quoted;
    quoted.reserve(text.size() + tail.size() + 1);
    quoted += '\'';
    quoted += text;
    quoted += tail;
    return quoted;
}

}  // namespace

namespace {

// Models are named from the scene file's folder; from standard input, the current one.
std::filesystem::path ModelFolder(const std::string& name) {
    // "scenes/a.txt" gives "scenes"; a bare "a.txt" gives an empty path, the same as standard
    // input.
    return name == "-" ? std::filesystem::path() : std::filesystem::path(name).parent_path();
}

}  // namespace

// The text is viewed, not copied, so it must outlive the reader. `firstLine` sets the line that
// messages count from when the text starts further down its input.
CSceneReader::CSceneReader(std::string_view text, const std::string& name, std::size_t firstLine)
    : m_lexer(text, firstLine),
      m_name(name == "-" ? kStandardInputName : name),
      m_ownMeshes(ModelFolder(name)) {}

// The source is called while ReadScene runs, not here, so whatever it refers to must stay alive
// until the reading is over.
CSceneReader::CSceneReader(CSceneLexer::Source source, const std::string& name)
    : m_lexer(std::move(source)),
      m_name(name == "-" ? kStandardInputName : name),
      m_ownMeshes(ModelFolder(name)) {}

// Find gives Unknown for a word that is no keyword, and that lies outside the range IsBlock tests,
// so such words give false.
bool CSceneReader::IsBlockKeyword(std::string_view word) {
    return CSceneKeywords::IsBlock(CSceneKeywords::Find(word));
}

std::unique_ptr<CScene> CSceneReader::Read(std::string_view text, const std::string& name,
                                           std::string* error, bool* outOfMemory) {
    // The null pointer says that no read can fail here: the text is already in memory.
    return RunReader([&] { return std::unique_ptr<CSceneReader>(new CSceneReader(text, name)); },
                     name, nullptr, error, outOfMemory);
}

// Joins the making of a reader to Run's error handling. The reader is made inside the function
// given to Run, so that running out of memory in its constructor is caught like any later failure.
std::unique_ptr<CScene> CSceneReader::RunReader(
    const std::function<std::unique_ptr<CSceneReader>()>& makeReader, const std::string& name,
    const int* readError, std::string* error, bool* outOfMemory) {
    return Run(
        [&makeReader](std::string* message) -> std::unique_ptr<CScene> {
            // The reader lives for this call alone. On failure the half-built scene is destroyed
            // with it, so the message has to be copied out first.
            const std::unique_ptr<CSceneReader> reader = makeReader();
            if (!reader->ReadScene()) {
                *message = reader->m_error;
                return nullptr;
            }
            // Moves the scene out before the reader is destroyed at the end of the call.
            return std::move(reader->m_scene);
        },
        name, readError, error, outOfMemory);
}

// Each outcome leaves by one of three ways: a read error, which overrides whatever `read` made;
// the result of `read` itself, with its message if it is null; or a bad_alloc, reported as out of
// memory. Both `error` and `outOfMemory` may be null, and `error` is left untouched on success.
// Other exceptions pass through to the caller.
std::unique_ptr<CScene> CSceneReader::Run(const ReadWith& read, const std::string& name,
                                          const int* readError, std::string* error,
                                          bool* outOfMemory) {
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    // Every allocation is in the try, the name's copy too: running out is reported as such.
    const auto shownName = [&name] { return name == "-" ? std::string(kStandardInputName) : name; };
    try {
        std::string message;
        std::unique_ptr<CScene> scene = read(&message);
        // A failed read ends the text early: what the reader made of the rest says nothing.
        if (readError != nullptr && *readError != 0) {
            // A read that failed with ENOMEM counts as out of memory too, as a failed allocation
            // does.
            if (outOfMemory != nullptr) {
                *outOfMemory = *readError == ENOMEM;
            }
            if (error != nullptr) {
                *error = shownName() + ": " + std::strerror(*readError);
            }
            return nullptr;
        }
        // A null scene without a read error means the reader refused the text, and its message
        // already carries name, line and column.
        if (scene == nullptr && error != nullptr) {
            *error = std::move(message);
        }
        return scene;
    } catch (const std::bad_alloc&) {
        // What was made so far goes with the reader. The message needs memory too; without
        // it, the message is empty.
        if (outOfMemory != nullptr) {
            *outOfMemory = true;
        }
        if (error != nullptr) {
            // Clearing needs no memory, so there is a valid, empty message to fall back on if
            // building the new one throws. The inner catch clears it again, and bad_alloc does not
            // leave this method.
            error->clear();
            try {
                *error = shownName() + ": not enough memory to hold the scene";
            } catch (const std::bad_alloc&) {
                error->clear();
            }
        }
        return nullptr;
    }
}

std::unique_ptr<CScene> CSceneReader::ReadFile(const std::string& path, std::string* error,
                                               bool* outOfMemory, unsigned threads) {
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    // The file must stay open through this call, since parsing may still be reading from it; it is
    // closed once the scene is built or refused.
    std::unique_ptr<CScene> scene = ReadStream(file, path, error, outOfMemory, threads);
    std::fclose(file);
    return scene;
}

// Chooses between three ways of reading: input that is not a regular file is streamed through the
// lexer's source, a large regular file goes to ReadFileInPieces, and the rest is loaded whole and
// given to Read. A failed fstat counts as not regular, so such input is streamed.
std::unique_ptr<CScene> CSceneReader::ReadStream(std::FILE* input, const std::string& name,
                                                 std::string* error, bool* outOfMemory,
                                                 unsigned threads) {
    if (outOfMemory != nullptr) {
        *outOfMemory = false;
    }
    struct stat status {};
    if (fstat(fileno(input), &status) != 0 || !S_ISREG(status.st_mode)) {
        // A pipe, a terminal or a device is read as the lexer asks for text, as it arrives:
        // the first mistake ends the reading, and what is held is the scene, not the input.
        int streamError = 0;
        const int descriptor = fileno(input);
        // The reader gets a copy of this function object. Capturing streamError by reference makes
        // the copy write to the variable whose address RunReader is given below; captured by
        // value, the error would be lost. The reads go to the descriptor and bypass the stream's
        // buffer, so nothing may have been read through `input` before.
        CSceneLexer::Source source = [descriptor, &streamError](char* buffer, std::size_t size) {
            for (;;) {
                const ssize_t n = ::read(descriptor, buffer, size);
                if (n >= 0) {
                    return static_cast<std::size_t>(n);
                }
                // A read interrupted by a signal is tried again. Any other error is stored and
                // shown to the lexer as the end of the input, which is why Run looks at the error
                // before the scene.
                if (errno != EINTR) {
                    streamError = errno;
                    return std::size_t{0};
                }
            }
        };
        return RunReader(
            [&] { return std::unique_ptr<CSceneReader>(new CSceneReader(source, name)); }, name,
            &streamError, error, outOfMemory);
    }
    // A large file in pieces, from where the stream stands (standard input may have been read
    // from before), which the stream has not read ahead of, since it has read nothing.
    const off_t start = ::lseek(fileno(input), 0, SEEK_CUR);
    // A negative start means the position could not be found, and the file is then read through
    // the stream below. The length counts from the current position: a file of 100 bytes standing
    // at byte 30 has 70 left. The first test and the second also keep both casts to size_t from
    // wrapping.
    if (start >= 0 && status.st_size > start &&
        IsLargeText(static_cast<std::size_t>(status.st_size - start))) {
        return ReadFileInPieces(fileno(input), static_cast<std::size_t>(start),
                                static_cast<std::size_t>(status.st_size - start), name, threads,
                                error, outOfMemory);
    }

    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    int readError = 0;
    // Cleared so that a value left by an earlier call is not taken for the cause of a read error;
    // if the stream reports an error and errno is still zero, EIO stands in.
    errno = 0;
    try {
        // A regular file in one read into a text of its size; what its size does not tell (a
        // file that grows meanwhile) in pieces after it.
        if (status.st_size > 0) {
            text.resize(static_cast<std::size_t>(status.st_size));
            // fread returns how many bytes came, and the second resize drops the unfilled rest,
            // such as when the stream did not stand at the start or the file shrank.
            text.resize(std::fread(text.data(), 1, text.size(), input));
        }
        // Runs until a read gives nothing. For a file that kept its size the first call returns 0,
        // and that call also brings the stream to its end or its error.
        while ((n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
            text.append(buffer, n);
        }
        // A directory opens, and fails only when read.
        readError = std::ferror(input) != 0 ? (errno != 0 ? errno : EIO) : 0;
    } catch (const std::bad_alloc&) {
        // Treated as a read error, so that the block below sets outOfMemory and the message in one
        // place.
        readError = ENOMEM;
    }
    if (readError != 0) {
        if (outOfMemory != nullptr) {
            *outOfMemory = readError == ENOMEM;
        }
        if (error != nullptr) {
            *error = (name == "-" ? std::string(kStandardInputName) : name) + ": " +
                     std::strerror(readError);
        }
        return nullptr;
    }
    return Read(text, name, error, outOfMemory);
}

// Sets the defaults first, so a scene without a picture block is 200 by 320. The reader is good
// for one call, since the lexer and the error state are not reset.
bool CSceneReader::ReadScene() {
    m_scene = std::make_unique<CScene>();
    m_scene->SetSize(kDefaultWidth, kDefaultHeight);
    m_scene->SetBackground(kDefaultBackground);
    m_scene->GetObjects().Reserve(m_nExpectedObjects);
    if (!ReadBlocks()) {
        return false;
    }
    // A piece of a larger text stops after its blocks: it may hold no light and has no final
    // camera, so the checks and completions of Finish would be wrong for it.
    return m_bPiece || Finish();
}

// Takes one block per round until the end of the text. Each block reader consumes its own closing
// brace, so a round starts between blocks; the first failure ends the loop.
bool CSceneReader::ReadBlocks() {
    for (;;) {
        // Only the blocks' places are kept from here on, not their text.
        m_lexer.Release();
        const SToken token = m_lexer.Next();
        bool read = true;
        if (token.m_kind == Kind::End) {
            // Kept so that Finish can place the missing-light message at the end of the text.
            m_end = token;
            return true;
        }
        if (token.m_kind == Kind::CloseBrace) {
            return Fail(token, "stray '}': no block is open");
        }
        if (token.m_kind == Kind::BadByte || token.m_kind == Kind::BadString) {
            return FailToken(token);
        }
        // The kinds left at this point are '{' and a quoted string, neither of which can begin a
        // block.
        if (token.m_kind != Kind::Word) {
            return Fail(
                token,
                "expected a block (picture, camera, light, sphere, plane, triangle or mesh), "
                "found " +
                    Describe(token));
        }
        switch (CSceneKeywords::Find(token.m_text)) {
            case EWord::Sphere:
                read = ReadObject(token, true);
                break;
            case EWord::Plane:
                read = ReadObject(token, false);
                break;
            case EWord::Triangle:
                read = ReadTriangle(token);
                break;
            case EWord::Mesh:
                read = ReadMesh(token);
                break;
            case EWord::Light:
                read = ReadLight(token);
                break;
            case EWord::Picture:
                read = ReadPicture(token);
                break;
            case EWord::Camera:
                read = ReadCamera(token);
                break;
            // Words that are property names land here as well: "radius" outside a block is
            // reported as an unknown block.
            default:
                return Fail(token, "unknown block " + Describe(token) +
                                       ": expected picture, camera, light, sphere, plane, "
                                       "triangle or mesh");
        }
        if (!read) {
            return false;
        }
    }
}

// Runs after all blocks because both steps depend on the whole text: a light may come last, and a
// picture block may follow the camera block, so the size that the built-in camera is made for is
// known only now.
bool CSceneReader::Finish() {
    if (m_scene->GetLights().empty()) {
        return Fail(m_end,
                    "no light: a scene needs at least one light block, or every object shows as "
                    "background");
    }
    // The first light again at the end: shading visits every entry but the last.
    std::vector<CLight*>& lights = m_scene->GetLights();
    // Lights A, B become A, B, A; a single light A becomes A, A. The front exists because the
    // empty case has returned above. Calling Finish twice would add a second copy.
    lights.push_back(lights.front());

    // Without a camera, or where it leaves a vector out, the built-in one for this size.
    const CCamera builtIn = CBuiltInScene::Camera(m_scene->GetWidth(), m_scene->GetHeight());
    // The indices are those ReadCamera stores by: 0 direction, 1 eye, 2 horizontal, 3 vertical.
    // Each is filled in on its own, so a block giving just the eye keeps the built-in values for
    // the other three.
    m_scene->SetCamera(CCamera(m_cameraVectors[0].value_or(builtIn.m_direction),
                               m_cameraVectors[1].value_or(builtIn.m_eye),
                               m_cameraVectors[2].value_or(builtIn.m_horizontal),
                               m_cameraVectors[3].value_or(builtIn.m_vertical)));
    return true;
}

// Gathers the values in locals that start at the defaults and hands them to the scene once the
// block has closed without error. Properties may come in any order or be left out.
bool CSceneReader::ReadPicture(const SToken& keyword) {
    if (m_picture) {
        return Fail(keyword, "second picture block: the first is at " + Where(*m_picture));
    }
    // Kept for the position in the duplicate message. Its text may be gone after the next Release,
    // but Where uses the stored line and column alone.
    m_picture = keyword;
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    unsigned width = kDefaultWidth;
    unsigned height = kDefaultHeight;
    CColour background = kDefaultBackground;
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, "picture", &name)) {
        bool read = false;
        const EWord word = CSceneKeywords::Find(name.m_text);
        if (word == EWord::Width) {
            // Claim comes first, so a repeated property is reported at its name before its value
            // is looked at. A size of zero is refused by the lower bound of 1.
            read = Claim(0, name, &seen) && ReadWhole(name, 1, kMaxSize, &width);
        } else if (word == EWord::Height) {
            read = Claim(1, name, &seen) && ReadWhole(name, 1, kMaxSize, &height);
        } else if (word == EWord::Background) {
            read = Claim(2, name, &seen) && ReadColour(name, &background);
        } else {
            FailUnknownProperty(open, "picture", name, "width, height or background");
        }
        if (!read) {
            return false;
        }
    }
    // The loop also ends when NextProperty finds a fault; without this test a broken block would
    // be accepted.
    if (!m_error.empty()) {
        return false;
    }
    m_scene->SetSize(width, height);
    m_scene->SetBackground(background);
    return true;
}

// Stores each vector straight into m_cameraVectors under its index. Those not given stay empty,
// which is how Finish knows which ones to fill in.
bool CSceneReader::ReadCamera(const SToken& keyword) {
    if (m_camera) {
        return Fail(keyword, "second camera block: the first is at " + Where(*m_camera));
    }
    m_camera = keyword;
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, "camera", &name)) {
        // The vectors in the order the file and the writer name them.
        const auto word = static_cast<int>(CSceneKeywords::Find(name.m_text));
        const auto i = static_cast<unsigned>(word - static_cast<int>(EWord::Direction));
        // One comparison covers words on both sides of the four. Background, just before
        // Direction, gives -1, which wraps to the largest unsigned value; Position, just after
        // Vertical, gives 4. The four must therefore stay together and in this order in EWord.
        if (i >= 4) {
            return FailUnknownProperty(open, "camera", name,
                                       "direction, eye, horizontal or vertical");
        }
        CVector vector;
        if (!Claim(i, name, &seen) || !ReadVector(name, &vector)) {
            return false;
        }
        m_cameraVectors[i] = vector;
    }
    return m_error.empty();
}

// No property is required: nothing checks `seen` at the end, so an empty block makes a light from
// the default position and colour. Lights, unlike pictures and cameras, may be given many times.
bool CSceneReader::ReadLight(const SToken& keyword) {
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    CVector position;
    CColour colour;
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, "light", &name)) {
        bool read = false;
        const EWord word = CSceneKeywords::Find(name.m_text);
        if (word == EWord::Position) {
            read = Claim(0, name, &seen) && ReadVector(name, &position);
        } else if (word == EWord::Colour) {
            read = Claim(1, name, &seen) && ReadColour(name, &colour);
        } else {
            FailUnknownProperty(open, "light", name, "position or colour");
        }
        if (!read) {
            return false;
        }
    }
    if (!m_error.empty()) {
        return false;
    }
    // Owned here until the table holds it, so that a failed push leaks nothing.
    auto light = std::make_unique<CLight>(position);
    light->SetColour(colour);
    m_scene->GetLights().push_back(light.get());
    light.release();
    return true;
}

// Handles the properties that spheres, planes, triangles and meshes share, using indices from 2 up
// in the caller's `seen` and leaving 0 and 1 to the caller. A false return has two meanings: with
// `known` false the word is not a surface property and no error has been recorded yet; with
// `known` true the error is already in m_error. Callers must test `known` first.
bool CSceneReader::ReadSurfaceProperty(const SToken& name, EWord word, SSurface* surface,
                                       unsigned* seen, bool* known) {
    static constexpr int kFlagBits[3] = {CSceneObject::PATTERN_TILES, CSceneObject::PATTERN_WOOD,
                                         CSceneObject::PATTERN_NOISE};
    *known = true;
    if (word == EWord::Colour) {
        return Claim(2, name, seen) && ReadColour(name, &surface->m_colour);
    }
    // The coefficients and the flags in the order of their indices.
    const auto coefficient =
        static_cast<unsigned>(static_cast<int>(word) - static_cast<int>(EWord::Ambient));
    // Specular is three places after Ambient, so it fills m_coefficients[3] and claims index 6.
    // Words before Ambient wrap to huge values and fail the test, which relies on the six being
    // consecutive in EWord.
    if (coefficient < 6) {
        return Claim(3 + coefficient, name, seen) &&
               ReadNumber(name, &surface->m_coefficients[coefficient]);
    }
    const auto flag =
        static_cast<unsigned>(static_cast<int>(word) - static_cast<int>(EWord::Tiles));
    // The same arithmetic for the flags: Noise is two after Tiles, so it takes kFlagBits[2] and
    // index 11. Flags take no value and may be combined, hence the OR.
    if (flag < 3) {
        surface->m_pattern |= kFlagBits[flag];
        return Claim(9 + flag, name, seen);
    }
    *known = false;
    return false;
}

// Passes the coefficients in index order, from ambient at 0 to reflectance at 5. The pattern is
// missing here because the callers give it to the object's constructor.
void CSceneReader::ApplySurface(CSceneObject* object, const SSurface& surface) {
    object->SetColour(surface.m_colour);
    const double* c = surface.m_coefficients;
    object->SetMaterial(c[0], c[1], c[2], c[3], c[4], c[5]);
}

// Serves spheres and planes, which differ in their geometry properties and in the object made.
// Geometry is optional, so an empty block gives an object with the initial values below.
bool CSceneReader::ReadObject(const SToken& keyword, bool sphere) {
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    const std::string_view block = sphere ? "sphere" : "plane";
    // The constructors' values: centre, radius and equation 0; coefficients 1; black.
    CVector centre;
    float radius = 0.0f;
    float equation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SSurface surface;

    // Property indices: 0 geometry, 1 radius, 2 colour, 3–8 the coefficients, 9–11 the flags.
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, block, &name)) {
        bool read = false;
        bool known = true;
        const EWord word = CSceneKeywords::Find(name.m_text);
        // The `sphere` tests keep each block to its own words: "radius" in a plane matches no
        // branch here, falls to ReadSurfaceProperty, and comes back as not known.
        if (sphere && word == EWord::Centre) {
            read = Claim(0, name, &seen) && ReadVector(name, &centre);
        } else if (sphere && word == EWord::Radius) {
            read = Claim(1, name, &seen) && ReadSingle(name, true, &radius);
        } else if (!sphere && word == EWord::Equation) {
            // Four numbers under one claim. The chain stops at the first that fails, so later ones
            // are not read past a fault.
            read = Claim(0, name, &seen) && ReadSingle(name, false, &equation[0]) &&
                   ReadSingle(name, false, &equation[1]) && ReadSingle(name, false, &equation[2]) &&
                   ReadSingle(name, false, &equation[3]);
        } else {
            read = ReadSurfaceProperty(name, word, &surface, &seen, &known);
        }
        // Must come before the test of `read`: an unknown word also gives read == false, but
        // without a message, and returning there would fail with an empty error.
        if (!known) {
            return FailUnknownProperty(
                open, block, name,
                std::string(sphere ? "centre, radius" : "equation") + kSurfaceProperties);
        }
        if (!read) {
            return false;
        }
    }
    if (!m_error.empty()) {
        return false;
    }
    // Made in the scene's arena, which owns it whether or not the list comes to hold it.
    CObjectArena& arena = m_scene->GetArena();
    CSceneObject* object = nullptr;
    if (sphere) {
        // The radius was rounded to single precision on reading and is widened again here: 0.1
        // arrives as about 0.1000000015, not as the double nearest to 0.1.
        object = arena.Make<CSphere>(centre.GetX(), centre.GetY(), centre.GetZ(),
                                     static_cast<double>(radius), surface.m_pattern);
    } else {
        object = arena.Make<CPlane>(equation[0], equation[1], equation[2], equation[3],
                                    surface.m_pattern);
    }
    ApplySurface(object, surface);
    m_scene->GetObjects().AddHead(object);
    return true;
}

// Follows ReadObject's pattern with a single geometry property. Index 1 goes unused, so that the
// shared surface indices still begin at 2.
bool CSceneReader::ReadTriangle(const SToken& keyword) {
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    CVector corners[3];
    SSurface surface;
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, "triangle", &name)) {
        bool read = false;
        bool known = true;
        const EWord word = CSceneKeywords::Find(name.m_text);
        if (word == EWord::Vertices) {
            // Nine numbers in a row, x y z for each corner; fewer make ReadNumber fail at whatever
            // token follows.
            read = Claim(0, name, &seen) && ReadVector(name, &corners[0]) &&
                   ReadVector(name, &corners[1]) && ReadVector(name, &corners[2]);
        } else {
            read = ReadSurfaceProperty(name, word, &surface, &seen, &known);
        }
        if (!known) {
            return FailUnknownProperty(open, "triangle", name,
                                       std::string("vertices") + kSurfaceProperties);
        }
        if (!read) {
            return false;
        }
    }
    if (!m_error.empty()) {
        return false;
    }
    CSceneObject* object =
        m_scene->GetArena().Make<CTriangle>(corners[0], corners[1], corners[2], surface.m_pattern);
    ApplySurface(object, surface);
    m_scene->GetObjects().AddHead(object);
    return true;
}

// Reads the properties first and loads the model after the closing brace, because the load needs
// the complete transform and the smooth flag, which may be written after the file name.
bool CSceneReader::ReadMesh(const SToken& keyword) {
    SToken open;
    if (!ReadOpenBrace(keyword, &open)) {
        return false;
    }
    std::string file;
    SToken fileToken;
    std::optional<CTransform> transform;
    bool smooth = false;
    SSurface surface;
    // Property indices: 0 file, 1 smooth, then the surface's; transforms may come any number
    // of times.
    unsigned seen = 0;
    SToken name;
    while (NextProperty(open, "mesh", &name)) {
        bool read = false;
        bool known = true;
        const EWord word = CSceneKeywords::Find(name.m_text);
        // Holds a value if this round's property was a transform that was read without error; the
        // end of the loop then joins it to those before it.
        std::optional<CTransform> step;
        if (word == EWord::File) {
            read = Claim(0, name, &seen) && ReadString(name, &file, &fileToken);
        } else if (word == EWord::Smooth) {
            // A flag without a value: being named is what turns it on.
            read = Claim(1, name, &seen);
            smooth = true;
        } else if (word == EWord::Scale) {
            double x = 0.0;
            read = ReadNumber(name, &x);
            double y = x;
            double z = x;
            // One number scales alike on every axis; three scale each axis: a number after
            // the first says which.
            const SToken next = m_lexer.Peek();
            // "scale 2" gives 2, 2, 2 and "scale 1 2 3" gives each axis its own, while "scale 1 2"
            // fails on the missing third. Peek leaves the token in place, so a word such as
            // "rotate" is still there for NextProperty. A word that is not a valid number, such as
            // "3x", is taken as the next property's name and reported as unknown.
            if (read && next.m_kind == Kind::Word && IsNumberSyntax(next.m_text)) {
                read = ReadNumber(name, &y) && ReadNumber(name, &z);
            }
            if (read) {
                step = CTransform::Scale(x, y, z);
            }
        } else if (word == EWord::Rotate || word == EWord::Translate) {
            CVector v;
            read = ReadVector(name, &v);
            if (read && word == EWord::Translate) {
                step = CTransform::Translate(v.GetX(), v.GetY(), v.GetZ());
            } else if (read) {
                // The turns are applied in the order of axis 0, axis 1, axis 2. Rotations do not
                // commute, so changing the order would change the result.
                step = CTransform::Rotate(0, v.GetX())
                           .Then(CTransform::Rotate(1, v.GetY()))
                           .Then(CTransform::Rotate(2, v.GetZ()));
            }
        } else if (word == EWord::Matrix) {
            double matrix[12];
            read = true;
            for (double& entry : matrix) {
                // After the first failure the remaining rounds read nothing, so the message stays
                // at the number at fault.
                read = read && ReadNumber(name, &entry);
            }
            if (read) {
                step = CTransform(matrix);
            }
        } else {
            read = ReadSurfaceProperty(name, word, &surface, &seen, &known);
        }
        if (!known) {
            return FailUnknownProperty(open, "mesh", name,
                                       std::string("file, scale, rotate, translate, matrix, "
                                                   "smooth") +
                                           kSurfaceProperties);
        }
        if (!read) {
            return false;
        }
        // Order matters: with "scale 2" and then "translate 1 0 0" the point (1, 0, 0) goes to (2,
        // 0, 0) and then to (3, 0, 0); the other way round it would end at (4, 0, 0).
        if (step) {
            // The first written is applied first; the first stands as written.
            transform = transform ? transform->Then(*step) : *step;
        }
    }
    if (!m_error.empty()) {
        return false;
    }
    // Bit 0 is the claim of "file". `seen` is tested rather than the string, since an empty name
    // may have been given, and that is left to the loader to judge.
    if ((seen & 1u) == 0) {
        return Fail(keyword, "mesh block without a 'file': a mesh needs a model file");
    }
    CMeshLoader::SParts parts;
    std::string problem;
    // Null when the block has no transform. Otherwise it points into the local `transform`, so it
    // is valid until this method returns.
    const CTransform* map = transform ? &*transform : nullptr;
    bool loaded = false;
    {
        // Starts out holding no mutex, so without m_meshMutex the load runs unlocked. With one,
        // loads through m_meshes that use the same mutex run one at a time. The enclosing braces
        // end the lock right after the load.
        std::unique_lock<std::mutex> lock;
        if (m_meshMutex != nullptr) {
            lock = std::unique_lock<std::mutex>(*m_meshMutex);
        }
        loaded = m_meshes->Load(file, map, smooth, &parts, &problem);
    }
    if (!loaded) {
        // Placed at the file name rather than the mesh keyword. The token's text is still held,
        // because Release is called between blocks and not inside one.
        return Fail(fileToken,
                    "cannot use model " + CSceneLexer::QuoteString(file) + ": " + problem);
    }
    CSceneObject* object = m_scene->GetArena().Make<CMesh>(
        std::move(parts.m_geometry), std::move(parts.m_search), file,
        m_meshes->Resolve(file).string(), map, surface.m_pattern);
    ApplySurface(object, surface);
    m_scene->GetObjects().AddHead(object);
    return true;
}

// Sets `token` even on failure; ReadMesh keeps it to place a later loading error at the string.
bool CSceneReader::ReadString(const SToken& property, std::string* value, SToken* token) {
    *token = m_lexer.Next();
    if (token->m_kind == Kind::String) {
        *value = CSceneLexer::DecodeString(token->m_text);
        return true;
    }
    if (token->m_kind == Kind::BadByte || token->m_kind == Kind::BadString) {
        return FailToken(*token);
    }
    return Fail(*token, "expected a quoted string for '" + std::string(property.m_text) +
                            "', found " + Describe(*token));
}

// Reports a token the lexer could not accept. For a bad byte Describe gives a full message by
// itself; a bad string needs its position worked out first.
bool CSceneReader::FailToken(const SToken& token) {
    if (token.m_kind != Kind::BadString) {
        return Fail(token, Describe(token));
    }
    const std::string_view text = m_lexer.GetText();
    // A token that reaches the end of the text with a printable last byte is reported as cut off
    // by the end of the file. Reaching the end is not enough: if the text's last byte is a line
    // feed inside the string, that line feed is the fault.
    const bool atEnd = token.m_text.data() + token.m_text.size() == text.data() + text.size() &&
                       !token.m_text.empty() &&
                       static_cast<unsigned char>(token.m_text.back()) >= 0x20 &&
                       static_cast<unsigned char>(token.m_text.back()) < 0x7F;
    // At the byte at fault, or at the string's start when the file ends inside it.
    SToken at = token;
    // A string opening at column 5 with the bytes '"', 'a', 'b' and a tab has a token of four
    // bytes, so the fault is reported at column 5 + 3 = 8. The token holds at least its opening
    // quote, so the subtraction cannot wrap.
    if (!atEnd) {
        // A string lies on one line: the byte at fault is as many columns on.
        at.m_text = token.m_text.substr(token.m_text.size() - 1);
        at.m_nColumn += token.m_text.size() - 1;
    }
    return Fail(at, CSceneLexer::DescribeBadString(token.m_text, atEnd));
}

// Hands the brace back through `open`, since an unclosed block is reported at its opening brace.
bool CSceneReader::ReadOpenBrace(const SToken& keyword, SToken* open) {
    *open = m_lexer.Next();
    if (open->m_kind == Kind::BadByte || open->m_kind == Kind::BadString) {
        return FailToken(*open);
    }
    if (open->m_kind != Kind::OpenBrace) {
        return Fail(*open, "expected '{' after '" + std::string(keyword.m_text) + "', found " +
                               Describe(*open));
    }
    return true;
}

// Returns true with a word in `name`, which may still be no property of this block; the caller
// decides that. False covers both the closing brace, which is consumed, and a fault, which is
// recorded in m_error.
bool CSceneReader::NextProperty(const SToken& open, std::string_view block, SToken* name) {
    *name = m_lexer.Next();
    switch (name->m_kind) {
        case Kind::CloseBrace:
            return false;
        case Kind::Word:
            return true;
        case Kind::End:
            // Reported at the opening brace: the end of the file would not tell which block was
            // left open.
            Fail(open, "unclosed " + std::string(block) +
                           " block: expected '}' before the end of the file");
            return false;
        case Kind::OpenBrace:
            Fail(*name, "expected a " + std::string(block) + " property or '}', found '{'");
            return false;
        case Kind::BadByte:
        case Kind::BadString:
            FailToken(*name);
            return false;
        case Kind::String:
            Fail(*name,
                 "expected a " + std::string(block) + " property or '}', found " + Describe(*name));
            return false;
    }
    // Each kind returns above; this return is for the compiler, which cannot rely on the enum
    // holding just the named values.
    return false;
}

bool CSceneReader::FailUnknownProperty(const SToken& open, std::string_view block,
                                       const SToken& name, const std::string& expected) {
    // For "sphere { radius 1 light {" the word "light" is not called an unknown property; the
    // message points at the sphere's '{' and adds where "light" stands.
    if (IsBlockKeyword(name.m_text)) {
        // A block's keyword inside a block: most likely the block's "}" was forgotten.
        return Fail(open, "unclosed " + std::string(block) + " block: expected '}' before " +
                              Describe(name) + " at " + Where(name));
    }
    return Fail(name, "unknown " + std::string(block) + " property " + Describe(name) +
                          ": expected " + expected);
}

// Marks property `index` as given in the block's `seen` bits and remembers its name token. Index
// 2, for instance, is bit value 4. m_claimed is shared by all blocks and needs no clearing: an
// entry is read only if its bit is set, and each block starts with `seen` at 0.
bool CSceneReader::Claim(unsigned index, const SToken& name, unsigned* seen) {
    const unsigned bit = 1u << index;
    if ((*seen & bit) != 0) {
        return Fail(name, "duplicate property " + Describe(name) + ": it is first given at " +
                              Where(m_claimed[index]));
    }
    *seen |= bit;
    m_claimed[index] = name;
    return true;
}

// Reads one number and leaves its token in m_lastNumber on either road, so that ReadWhole and
// ReadSingle can quote it when the value is out of their range. `property` serves the messages
// alone.
bool CSceneReader::ReadNumber(const SToken& property, double* value) {
    // Most numbers take the lexer's one-pass road; the rest, and every fault, this one.
    if (m_lexer.NextShortDecimal(&m_lastNumber, value)) {
        return true;
    }
    const SToken token = m_lexer.Next();
    m_lastNumber = token;
    // Made only for a message: most scenes have no error, and many numbers.
    const auto what = [&property] { return Quoted(property.m_text); };
    if (token.m_kind != Kind::Word) {
        if (token.m_kind == Kind::BadByte || token.m_kind == Kind::BadString) {
            return FailToken(token);
        }
        return Fail(token, "expected a number for " + what() + ", found " + Describe(token));
    }
    // from_chars takes a minus sign but not a plus.
    const char* first = token.m_text.data();
    const char* last = first + token.m_text.size();
    // Skips the sign for from_chars but leaves the token whole for the syntax check and the
    // messages.
    if (*first == '+') {
        ++first;
    }
    // from_chars alone would take "inf" and "nan", and "+-5" once its plus was skipped. Checking
    // the whole token first refuses all three.
    if (!IsNumberSyntax(token.m_text)) {
        if (LooksNumeric(token.m_text)) {
            return Fail(token, "malformed number " + Describe(token) + " for " + what());
        }
        return Fail(token, "expected a number for " + what() + ", found " + Describe(token));
    }
    const auto [end, status] = std::from_chars(first, last, *value);
    // Both ends are covered: 1e400 is too large and 1e-400 too small.
    if (status == std::errc::result_out_of_range) {
        return Fail(token, "number " + Describe(token) + " for " + what() +
                               " is out of range: it is too large or too small for a double");
    }
    // Guards against the two grammars disagreeing: the conversion must have used the word up to
    // its last byte.
    if (status != std::errc() || end != last) {
        return Fail(token, "malformed number " + Describe(token) + " for " + what());
    }
    return true;
}

// Sets `vector` after all three numbers are read, so a failure leaves it as it was. "eye 1 2 }"
// fails at the brace, with "eye" named as the property short of a number.
bool CSceneReader::ReadVector(const SToken& property, CVector* vector) {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!ReadNumber(property, &x) || !ReadNumber(property, &y) || !ReadNumber(property, &z)) {
        return false;
    }
    *vector = CVector(x, y, z);
    return true;
}

// Takes three whole numbers from 0 to 255, and sets `colour` once all are valid.
bool CSceneReader::ReadColour(const SToken& property, CColour* colour) {
    unsigned channels[3] = {0, 0, 0};
    for (unsigned& channel : channels) {
        if (!ReadWhole(property, 0, 255, &channel)) {
            return false;
        }
    }
    *colour = CColour(static_cast<int>(channels[0]), static_cast<int>(channels[1]),
                      static_cast<int>(channels[2]));
    return true;
}

// Reads a double and then tests it, so the spelling does not matter: "100", "100.0" and "1e2" all
// give 100, while "2.5" is refused. The bounds must fit in an unsigned, since they are what keeps
// the cast at the end in range.
bool CSceneReader::ReadWhole(const SToken& property, double low, double high, unsigned* value) {
    double number = 0.0;
    if (!ReadNumber(property, &number)) {
        return false;
    }
    if (!(number >= low && number <= high) || number != std::floor(number)) {
        // The number just read is the lexer's last word.
        return Fail(m_lastNumber, "value " + Describe(m_lastNumber) + " for '" +
                                      std::string(property.m_text) +
                                      "' is out of range: it must be a whole number from " +
                                      std::to_string(static_cast<long long>(low)) + " to " +
                                      std::to_string(static_cast<long long>(high)));
    }
    *value = static_cast<unsigned>(number);
    return true;
}

// Reads a double and narrows it to a float. With `nonNegative`, zero is accepted.
bool CSceneReader::ReadSingle(const SToken& property, bool nonNegative, float* value) {
    double number = 0.0;
    if (!ReadNumber(property, &number)) {
        return false;
    }
    if (nonNegative && number < 0.0) {
        return Fail(m_lastNumber, "value " + Describe(m_lastNumber) + " for '" +
                                      std::string(property.m_text) +
                                      "' is out of range: it must not be negative");
    }
    // Kept in single precision: what does not fit there is out of range.
    const auto single = static_cast<float>(number);
    // The double 1e39 is finite but becomes infinite as a float, and is refused here. A value too
    // small for a float, such as 1e-50, becomes zero and is accepted.
    if (std::isinf(single)) {
        return Fail(m_lastNumber, "value " + Describe(m_lastNumber) + " for '" +
                                      std::string(property.m_text) +
                                      "' is out of range: it is too large for single precision");
    }
    *value = single;
    return true;
}

bool CSceneReader::Fail(const SToken& at, const std::string& message) {
    // The first error stands.
    if (m_error.empty()) {
        m_error = m_name + ":" + Where(at) + ": " + message;
    }
    return false;
}

// Gives a phrase that fits after "found", except for a bad byte, whose text is a full message;
// callers therefore send bad bytes to FailToken before they build a sentence around this.
std::string CSceneReader::Describe(const SToken& token) {
    switch (token.m_kind) {
        case Kind::OpenBrace:
            return "'{'";
        case Kind::CloseBrace:
            return "'}'";
        case Kind::End:
            return "the end of the file";
        case Kind::BadByte: {
            if (token.m_text[0] == '\0') {
                return "zero byte: a scene file may not hold one, not even in a comment";
            }
            char hex[8];
            // The cast keeps a negative char from being widened with its sign: byte 0xE9 prints as
            // 0xE9 and not as 0xFFFFFFE9. The result is four characters and a terminator, which
            // fits in the buffer.
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(token.m_text[0]));
            return std::string("byte ") + hex +
                   " is not allowed here: outside comments a scene file holds only printable "
                   "ASCII and whitespace";
        }
        case Kind::String:
        case Kind::BadString:
            // The token's text carries its own quotes, so none are added; a long one loses its
            // closing quote to the cut.
            return "the string " + std::string(token.m_text.substr(0, kMaxQuoted)) +
                   (token.m_text.size() > kMaxQuoted ? "..." : "");
        case Kind::Word:
            break;
    }
    // A word of 40 bytes is shown whole; one of 41 shows its first 40 and then the dots.
    if (token.m_text.size() > kMaxQuoted) {
        return Quoted(token.m_text.substr(0, kMaxQuoted), "...'");
    }
    return Quoted(token.m_text);
}

// Gives "line:column" from the position stored in the token, so it also works for tokens whose
// text has been released, such as the first picture block's keyword.
std::string CSceneReader::Where(const SToken& token) const {
    std::size_t line = 0;
    std::size_t column = 0;
    m_lexer.Locate(token, &line, &column);
    return std::to_string(line) + ":" + std::to_string(column);
}
