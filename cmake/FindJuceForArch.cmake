# Finds Debian's JUCE package. The package is the x86-64 one, and its version file refuses a
# build whose pointers are not 8 bytes; JUCE's CMake code itself runs on the build machine
# (juceaide is a build tool) and its module sources build for any target. A 32-bit build
# therefore looks it up as if it were 64-bit, in the x86-64 folder, and links the :i386
# libraries that JUCE's modules ask pkg-config for (cmake/i386.cmake). The Windows builds set
# up a copy of the modules (cmake/windows/JuceForWindows.cmake).

if((WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 4) AND NOT JUCE_DIR)
    file(GLOB tarvo2_juce_dirs "/usr/lib/x86_64-linux-gnu/cmake/JUCE-*")
    list(SORT tarvo2_juce_dirs)
    list(POP_BACK tarvo2_juce_dirs tarvo2_juce_dir)
    set(JUCE_DIR "${tarvo2_juce_dir}" CACHE PATH "Folder of JUCEConfig.cmake (the x86-64 package)")
endif()

if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/windows/JuceForWindows.cmake")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CMAKE_SIZEOF_VOID_P 8)
    find_package(JUCE CONFIG REQUIRED)
    set(CMAKE_SIZEOF_VOID_P 4)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()
