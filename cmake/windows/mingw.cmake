# Shared part of the Windows toolchain files (x64.cmake, x86.cmake): Debian's mingw-w64
# cross compilers, POSIX thread model (std::thread and std::mutex need it). TARVO2_MINGW_TRIPLE
# names the target. Programs built for Windows run through Wine when CMake runs them.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARVO2_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO2_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO2_MINGW_TRIPLE}-windres)

# The toolchain's own folder (headers, import libraries, zlib from libz-mingw-w64-dev): two
# folders up from its libkernel32.a.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libkernel32.a
    OUTPUT_VARIABLE tarvo2_kernel32 OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(tarvo2_kernel32 "${tarvo2_kernel32}" REALPATH)
get_filename_component(TARVO2_MINGW_SYSROOT "${tarvo2_kernel32}" DIRECTORY)
get_filename_component(TARVO2_MINGW_SYSROOT "${TARVO2_MINGW_SYSROOT}" DIRECTORY)

set(CMAKE_FIND_ROOT_PATH "${TARVO2_MINGW_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package is the build machine's (its juceaide is a build tool).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(TARVO2_WINE NAMES wine)
if(TARVO2_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TARVO2_WINE}")
endif()
