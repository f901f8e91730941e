// A library for LD_PRELOAD that makes one kind of call fail as memory running out does, so that
// the programs' handling of it can be seen where an address-space limit cannot reach: zlib's
// deflate or inflate streams, libpng's writer, or the sync that ends a file's writing.
// VEMBLO_NO_MEMORY_FOR names the kind ("deflate", "inflate", "png" or "sync"); other calls go
// through to the libraries.

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool Fails(const char* kind) {
    const char* chosen = std::getenv("VEMBLO_NO_MEMORY_FOR");
    return chosen != nullptr && std::strcmp(chosen, kind) == 0;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int deflateInit2_(z_streamp stream, int level, int method, int windowBits, int memLevel,
                  int strategy, const char* version, int size) {
    if (Fails("deflate")) {
        return Z_MEM_ERROR;
    }
    using Init = int (*)(z_streamp, int, int, int, int, int, const char*, int);
    static const Init next = Next<Init>("deflateInit2_");
    return next(stream, level, method, windowBits, memLevel, strategy, version, size);
}

int inflateInit_(z_streamp stream, const char* version, int size) {
    if (Fails("inflate")) {
        return Z_MEM_ERROR;
    }
    using Init = int (*)(z_streamp, const char*, int);
    static const Init next = Next<Init>("inflateInit_");
    return next(stream, version, size);
}

int inflateInit2_(z_streamp stream, int windowBits, const char* version, int size) {
    if (Fails("inflate")) {
        return Z_MEM_ERROR;
    }
    using Init = int (*)(z_streamp, int, const char*, int);
    static const Init next = Next<Init>("inflateInit2_");
    return next(stream, windowBits, version, size);
}

png_structp png_create_write_struct_2(png_const_charp version, png_voidp errorPointer,
                                      png_error_ptr onError, png_error_ptr onWarning,
                                      png_voidp memoryPointer, png_malloc_ptr onAllocate,
                                      png_free_ptr onFree) {
    using Create = png_structp (*)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr,
                                   png_voidp, png_malloc_ptr, png_free_ptr);
    static const Create next = Next<Create>("png_create_write_struct_2");
    if (Fails("png")) {
        // As libpng does when its own allocation fails: the allocator is asked, and says no.
        return nullptr;
    }
    return next(version, errorPointer, onError, onWarning, memoryPointer, onAllocate, onFree);
}

int fsync(int descriptor) {
    if (Fails("sync")) {
        errno = ENOMEM;
        return -1;
    }
    using Sync = int (*)(int);
    static const Sync next = Next<Sync>("fsync");
    return next(descriptor);
}

}  // extern "C"
