# Precompiled JUCE headers for the targets that compile our plug-in code. Every source file
# of those targets includes JUCE's large module headers; parsing them once per target instead
# of once per file halves the build. JUCE's own module sources (compiled into the SharedCode
# library) configure JUCE with macros before its headers, so they keep their plain compile.

option(TARVO2_PCH "Precompile JUCE's headers for the plug-in code and its tests" ON)

# JUCE's module sources (cmake/Unity.cmake keeps them apart too).
file(GLOB_RECURSE tarvo2_juce_module_sources
    "${JUCE_MODULES_DIR}/*.cpp" "${JUCE_MODULES_DIR}/*.c" "${JUCE_MODULES_DIR}/*.mm")

if(TARVO2_PCH)
    set_source_files_properties(${tarvo2_juce_module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()

# tarvo2_juce_pch(<target> [TESTS]): the target's C++ sources start from the precompiled JUCE
# headers (and GoogleTest's with TESTS).
function(tarvo2_juce_pch target)
    if(NOT TARVO2_PCH)
        return()
    endif()
    cmake_parse_arguments(arg "TESTS" "" "" ${ARGN})
    if(arg_TESTS)
        set(header "${PROJECT_SOURCE_DIR}/cmake/pch/juce_test_pch.h")
    else()
        set(header "${PROJECT_SOURCE_DIR}/cmake/pch/juce_pch.h")
    endif()
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch")
endfunction()
