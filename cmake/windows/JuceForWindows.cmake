# JUCE for the Windows builds, from Debian's juce-modules-source.
#
# JUCE 7's COM helpers (juce_win32_ComSmartPtr.h) take their own __uuidof stand-in for 32-bit
# MinGW, and that stand-in does not compile there ("specialization of UUIDGetter in different
# namespace"); -fpermissive would compile it but gives null interface ids, and the first
# window then dereferences a null DXGI factory. mingw-w64 has a working __uuidof for both
# architectures, so both Windows builds use a copy of the modules in the build folder with that
# condition reduced to the compiler test, and register the copy the way JUCE's package
# registers its own modules. Debian's files stay as they are.

# JUCE_DIR: Debian's package folder (cmake/FindJuceForArch.cmake looks it up).
set(TARVO2_JUCE_SOURCE_MODULES "/usr/share/juce/modules" CACHE PATH "Debian's JUCE modules")
find_program(TARVO2_JUCEAIDE juceaide PATHS /usr/lib/x86_64-linux-gnu/juce NO_DEFAULT_PATH REQUIRED)

set(tarvo2_juce_modules juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_plugin_client juce_audio_processors juce_audio_utils juce_core
    juce_data_structures juce_events juce_graphics juce_gui_basics juce_gui_extra)

set(tarvo2_juce_copy "${CMAKE_BINARY_DIR}/juce-modules")
if(NOT EXISTS "${tarvo2_juce_copy}/.copied")
    foreach(m IN LISTS tarvo2_juce_modules)
        file(COPY "${TARVO2_JUCE_SOURCE_MODULES}/${m}" DESTINATION "${tarvo2_juce_copy}")
    endforeach()
    set(h "${tarvo2_juce_copy}/juce_core/native/juce_win32_ComSmartPtr.h")
    file(READ "${h}" text)
    set(before "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
    set(after "#if (! defined (_MSC_VER) && ! defined (__uuidof))")
    string(FIND "${text}" "${before}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${h}: the 32-bit MinGW __uuidof condition is gone; check whether the copy still needs its change")
    endif()
    string(REPLACE "${before}" "${after}" text "${text}")
    file(WRITE "${h}" "${text}")
    file(TOUCH "${tarvo2_juce_copy}/.copied")
endif()

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${TARVO2_JUCEAIDE}")
endif()
set(JUCE_MODULES_DIR "${tarvo2_juce_copy}" CACHE INTERNAL "The path to JUCE modules")
include("${JUCE_DIR}/JUCEModuleSupport.cmake")
include("${JUCE_DIR}/JUCEUtils.cmake")
foreach(m IN LISTS tarvo2_juce_modules)
    juce_add_module("${tarvo2_juce_copy}/${m}" ALIAS_NAMESPACE juce)
endforeach()
