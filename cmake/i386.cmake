# Toolchain for the 32-bit x86 (i386) build on an x86-64 Debian with g++-multilib and the
# :i386 development packages listed in .ci/packages.txt. Chosen by -DTARVO2_ARCH=i386.
#
# Floating point: SSE2 scalar and vector code (-msse2 -mfpmath=sse), never the x87 stack.
# x87 keeps intermediates at 80 bits and rounds them when a register is spilled, so float
# results would depend on the optimiser and differ from the 64-bit build; the engine's
# exact-value and bit-exact copy paths assume IEEE single precision at every step. The
# processor's flush-to-zero and denormals-are-zero bits live in the SSE control register
# and do nothing for x87 arithmetic. With SSE2 the same vector code runs in both builds.
# Every x86 processor since 2001 that a 32-bit host still runs on has SSE2.

# Large-file interfaces (readdir64, stat64): without them directory listings fail with
# EOVERFLOW on file systems whose inode numbers or directory offsets need 64 bits.
set(TARVO2_ARCH_FLAGS "-m32 -march=i686 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_C_FLAGS_INIT "${TARVO2_ARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TARVO2_ARCH_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# pkg-config answers for the i386 libraries (freetype, ALSA, libpng, libjpeg).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# Where the kernel cannot start i386 programs itself (built without IA32 emulation, as in some
# virtual machines), the tests and tools run under QEMU's user-mode emulator (package
# qemu-user). The dynamic loader is an i386 program that answers --version.
execute_process(COMMAND /lib/ld-linux.so.2 --version
    RESULT_VARIABLE tarvo2_i386_loader_result OUTPUT_QUIET ERROR_QUIET)
if(NOT tarvo2_i386_loader_result EQUAL 0)
    find_program(TARVO2_QEMU_I386 qemu-i386)
    if(NOT TARVO2_QEMU_I386)
        message(FATAL_ERROR "This kernel does not run i386 programs and qemu-i386 is missing (package qemu-user)")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TARVO2_QEMU_I386}")
endif()
