# The Windows builds (-DTARVO2_ARCH=win64 or win32, toolchains in this folder): Tarvo2.dll, the
# VST 2.4 plug-in; Tarvo2.exe, the standalone program; and tarvo2_win_host.exe, the test host
# that runs them under Wine (tests/win/). Included from CMakeLists.txt after the plug-in's
# targets; the unit tests, benches and tools are built by the Linux builds only.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARVO2_MINGW_TRIPLE x86_64-w64-mingw32)
    set(tarvo2_def "${CMAKE_CURRENT_LIST_DIR}/exports-x64.def")
else()
    set(TARVO2_MINGW_TRIPLE i686-w64-mingw32)
    set(tarvo2_def "${CMAKE_CURRENT_LIST_DIR}/exports-x86.def")
endif()

# Static libpng and libjpeg-turbo for the target (Debian's JUCE takes them from the system):
# tools/windeps.sh builds them from Debian's source packages, once, at configure time.
set(TARVO2_WINDEPS_DIR "${CMAKE_BINARY_DIR}/windeps" CACHE PATH
    "Folder of tools/windeps.sh's output (shared by the Windows builds)")
set(tarvo2_windeps "${TARVO2_WINDEPS_DIR}/${TARVO2_MINGW_TRIPLE}")
if(NOT EXISTS "${tarvo2_windeps}/.built")
    message(STATUS "Building libpng and libjpeg-turbo for ${TARVO2_MINGW_TRIPLE}")
    execute_process(COMMAND "${CMAKE_SOURCE_DIR}/tools/windeps.sh" "${TARVO2_WINDEPS_DIR}" "${TARVO2_MINGW_TRIPLE}"
        RESULT_VARIABLE tarvo2_windeps_result)
    if(NOT tarvo2_windeps_result EQUAL 0)
        message(FATAL_ERROR "tools/windeps.sh failed for ${TARVO2_MINGW_TRIPLE}")
    endif()
endif()

# JUCE's PNG and JPEG code on the libraries above, zlib from libz-mingw-w64-dev. -static links
# them, zlib's and the compiler's runtime (libgcc, libstdc++, winpthread) into the binaries:
# they need no DLL beyond Windows' own. Release binaries are stripped.
target_include_directories(Tarvo2 PUBLIC "${tarvo2_windeps}/include")
target_link_libraries(Tarvo2 PUBLIC "${tarvo2_windeps}/lib/libpng16.a" "${tarvo2_windeps}/lib/libjpeg.a" z)
target_link_options(Tarvo2 PUBLIC -static $<$<CONFIG:Release>:-s>)
# JUCE draws text through GDI with MinGW (its DirectWrite code is for Microsoft's compiler).
target_compile_definitions(Tarvo2 PUBLIC JUCE_USE_DIRECTWRITE=0)

# Resources: icon 101 and the factory data as "BINARY" 102 to 105 in both binaries, and the
# version information of each. JUCE would give the program a version resource of its own
# (JuceLibraryCode/resources.rc, without the file's original and internal names); ours takes
# its place.
set(TARVO2_RC_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(TARVO2_RC_ICON "${CMAKE_SOURCE_DIR}/resources/windows/Tarvo2.ico")
string(REPLACE "." "," TARVO2_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
configure_file("${CMAKE_SOURCE_DIR}/resources/windows/Tarvo2.rc.in" "${CMAKE_BINARY_DIR}/Tarvo2.rc" @ONLY)
set(TARVO2_RC_FILETYPE VFT_DLL)
set(TARVO2_RC_DESCRIPTION "Tarvo2 VST plug-in")
set(TARVO2_RC_FILENAME Tarvo2.dll)
configure_file("${CMAKE_SOURCE_DIR}/resources/windows/Tarvo2Version.rc.in" "${CMAKE_BINARY_DIR}/Tarvo2Dll.rc" @ONLY)
set(TARVO2_RC_FILETYPE VFT_APP)
set(TARVO2_RC_DESCRIPTION "Tarvo2")
set(TARVO2_RC_FILENAME Tarvo2.exe)
configure_file("${CMAKE_SOURCE_DIR}/resources/windows/Tarvo2Version.rc.in" "${CMAKE_BINARY_DIR}/Tarvo2Exe.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/Tarvo2.rc" PROPERTIES OBJECT_DEPENDS
    "${TARVO2_RC_ICON};${CMAKE_SOURCE_DIR}/resources/default.xml;${CMAKE_SOURCE_DIR}/resources/grain.xml;${CMAKE_SOURCE_DIR}/resources/voice.xml;${CMAKE_SOURCE_DIR}/resources/tracking.xml")
target_sources(Tarvo2_VST PRIVATE "${CMAKE_BINARY_DIR}/Tarvo2.rc" "${CMAKE_BINARY_DIR}/Tarvo2Dll.rc" "${tarvo2_def}")
get_target_property(tarvo2_standalone_sources Tarvo2_Standalone SOURCES)
list(FILTER tarvo2_standalone_sources EXCLUDE REGEX "/JuceLibraryCode/resources\\.rc$")
set_property(TARGET Tarvo2_Standalone PROPERTY SOURCES ${tarvo2_standalone_sources})
target_sources(Tarvo2_Standalone PRIVATE "${CMAKE_BINARY_DIR}/Tarvo2.rc" "${CMAKE_BINARY_DIR}/Tarvo2Exe.rc")

# Hosts load "Tarvo2.dll" (CMake names MinGW modules lib<name>.dll).
set_target_properties(Tarvo2_VST PROPERTIES PREFIX "")

# The test host, which loads the plug-in under Wine as a Windows host does, and the render tool
# (tools/render), whose output is compared with the Linux build's (tests/win/run.sh runs them).
add_executable(tarvo2_win_host "${CMAKE_SOURCE_DIR}/tests/win/win_host.cpp")
add_executable(tarvo2_render "${CMAKE_SOURCE_DIR}/tools/render/render.cpp")
foreach(host tarvo2_win_host tarvo2_render)
    add_dependencies(${host} Tarvo2_VST)
    target_link_libraries(${host} PRIVATE tarvo2_hostkit)
    target_compile_definitions(${host} PRIVATE
        TARVO2_VST_PATH="Tarvo2.dll" TARVO2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_options(${host} PRIVATE -static)
endforeach()
target_link_libraries(tarvo2_win_host PRIVATE gdi32 user32 shell32)

# The hook DLL through which the test host asks the standalone program's window, from inside
# the program, for its icons (Wine answers no other process).
add_library(tarvo2_window_probe MODULE "${CMAKE_SOURCE_DIR}/tests/win/window_probe.cpp")
set_target_properties(tarvo2_window_probe PROPERTIES PREFIX "")
# --kill-at: the 32-bit export is the hook's plain name, as the 64-bit one, not "name@12".
target_link_options(tarvo2_window_probe PRIVATE -static -Wl,--kill-at)
target_link_libraries(tarvo2_window_probe PRIVATE gdi32 user32)

# What tests/win/run.sh needs from a Windows build, in one target.
add_custom_target(tarvo2_windows DEPENDS Tarvo2_VST Tarvo2_Standalone tarvo2_win_host tarvo2_render tarvo2_window_probe)
