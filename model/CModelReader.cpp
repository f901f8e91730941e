#include "model/CModelReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "model/CGzipDecoder.h"
#include "model/CObjReader.h"
#include "model/CPlyReader.h"
#include "model/CStlReader.h"

namespace {

struct SFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// All of the file's bytes into `bytes`.
bool ReadWhole(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    const std::unique_ptr<std::FILE, SFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        if (errno == ENOMEM) {
            // Not the model's fault: reported as memory running out anywhere else is.
            throw std::bad_alloc();
        }
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // The size is only a first guess: a pipe or a growing file reads on to its end.
    struct stat status {};
    std::size_t room = 1 << 16;
    if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode)) {
        room = static_cast<std::size_t>(status.st_size) + 1;
    }
    bytes.resize(room);
    std::size_t used = 0;
    for (;;) {
        used += std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
        if (used < bytes.size()) {
            break;
        }
        bytes.resize(bytes.size() * 2);
    }
    if (std::ferror(file.get()) != 0) {
        if (errno == ENOMEM) {
            throw std::bad_alloc();
        }
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    bytes.resize(used);
    return true;
}

}  // namespace

bool CModelReader::Read(const std::filesystem::path& path, SMeshData& mesh, std::string& error) {
    mesh = SMeshData();
    std::string bytes;
    return ReadWhole(path, bytes, error) && ReadBytes(bytes, mesh, error);
}

bool CModelReader::ReadBytes(std::string_view bytes, SMeshData& mesh, std::string& error) {
    mesh = SMeshData();
    std::string inflated;
    if (CGzipDecoder::IsGzip(bytes)) {
        if (!CGzipDecoder::Decode(bytes, inflated, error)) {
            return false;
        }
        bytes = inflated;
    }
    // Text that some editors begin with a byte order mark is read without it.
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // The sure signs first: PLY's first line, then binary STL's exact size (its header may
    // begin with "solid"); OBJ, which has no mark of its own, after ASCII STL.
    bool read = false;
    if (CPlyReader::Recognises(bytes)) {
        read = CPlyReader::Read(bytes, mesh, error);
    } else if (CStlReader::RecognisesBinary(bytes)) {
        read = CStlReader::ReadBinary(bytes, mesh, error);
    } else if (CStlReader::RecognisesAscii(text)) {
        read = CStlReader::ReadAscii(text, mesh, error);
    } else if (CObjReader::Recognises(text)) {
        read = CObjReader::Read(text, mesh, error);
    } else if (CStlReader::RecognisesTruncatedBinary(bytes)) {
        read = CStlReader::ReadBinary(bytes, mesh, error);
    } else {
        error = "not a model in OBJ, PLY or STL form";
    }
    if (!read) {
        mesh = SMeshData();
    }
    return read;
}
