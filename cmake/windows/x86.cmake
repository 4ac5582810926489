# Toolchain for the 32-bit x86 Windows build (mingw-w64). Chosen by -DTARVO2_ARCH=win32.
#
# Floating point as in the Linux 32-bit build (cmake/i386.cmake): SSE2, never the x87 stack,
# so results follow IEEE single precision at every step as in the 64-bit builds.
set(TARVO2_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_FLAGS_INIT "-march=i686 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -msse2 -mfpmath=sse")
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
