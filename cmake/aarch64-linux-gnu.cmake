# Cross-building for 64-bit Arm Linux with Debian's cross compiler and the arm64 libraries of a
# multiarch system (dpkg --add-architecture arm64; libpng-dev:arm64 and the others, see
# scripts/install-deps.sh). Programs built here run on this machine through qemu-aarch64, which
# also runs the tests and the test discovery.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and headers from the arm64 packages only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The arm64 C library and loader are the multiarch ones (libc6:arm64) under /; QEMU_CPU in the
# environment chooses the processor qemu emulates (by default its most capable one).
find_program(VEMBLO_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEMBLO_QEMU_AARCH64})
