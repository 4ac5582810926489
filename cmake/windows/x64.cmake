# Toolchain for the x86-64 Windows build (mingw-w64). Chosen by -DTARVO2_ARCH=win64.
set(TARVO2_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
