# Unity build of the plug-in code: CMake compiles our sources sixteen to a unit, so JUCE's headers
# (precompiled or not) are read once per sixteen files. The plug-in code then builds in about a
# third of the time, which counts most where a build runs on one or two cores (the Windows
# builds in ./test.sh share them). JUCE's module sources configure JUCE with macros of their own
# and stay apart, as do our files that include Windows' headers: their macros (min, max, near,
# far and more) must not reach the files after them in a unit. Nor may X11's (None, Bool, Status,
# Window and more), from the files that reach JUCE's X11 layer.

option(TARVO2_UNITY "Compile the plug-in code sixteen files to a unit" ON)

if(TARVO2_UNITY)
    # tarvo2_juce_module_sources: cmake/JucePch.cmake, included before this file
    set_source_files_properties(${tarvo2_juce_module_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()

# tarvo2_unity(<target> <our sources>...): batches the target's sources, all but the ones that
# include Windows' or X11's headers.
function(tarvo2_unity target)
    if(NOT TARVO2_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    foreach(source IN LISTS ARGN)
        file(STRINGS "${source}" windows_headers
            REGEX "#[ \t]*include[ \t]*[<\"]([A-Za-z/]*Windows\\.h|windows\\.h|shlobj\\.h|shellapi\\.h|mmsystem\\.h|X11/Xlib\\.h)")
        if(windows_headers)
            set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
