# The render tool (both builds) and the tests that only the 32-bit x86 build runs: the
# exports of its plug-in, the engine and DSP tests on their plain C++ paths, and its output
# against the x86-64 build's.

if(NOT TARGET Tarvo2_VST)
    return()
endif()

# tarvo2_render: renders the factory programs through the built plug-in, loaded like a host
# loads it, and compares two renderings (tools/render/render.cpp).
tarvo2_host_tool(tarvo2_render SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/render.cpp"
    DEFINITIONS TARVO2_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")

if(NOT TARVO2_BUILD_TESTS OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    return()
endif()

# Hosts of 32-bit plug-ins look up either entry point.
add_test(NAME VstExports.main
    COMMAND sh -c "nm -D --defined-only \"$1\" | grep -qw main"
            sh "$<TARGET_FILE:Tarvo2_VST>")

# The engine and DSP tests once more on the plain C++ paths that stand in for the SSE2 code on
# processors without it: the same sources built with __SSE2__ undefined (the arithmetic is
# still SSE2 scalar, so the tests' exact values hold).
if(TARGET tarvo2_tests)
    add_executable(tarvo2_tests_plain ${TARVO2_TEST_SOURCES} ${TARVO2_ENGINE_SOURCES} ${TARVO2_DSP_SOURCES})
    target_include_directories(tarvo2_tests_plain PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_options(tarvo2_tests_plain PRIVATE -ffp-contract=off -U__SSE2__)
    target_link_libraries(tarvo2_tests_plain PRIVATE Threads::Threads GTest::gtest GTest::gtest_main)
    gtest_discover_tests(tarvo2_tests_plain TEST_PREFIX "PlainC++." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${TARVO2_TEST_DISCOVERY_TIMEOUT})
endif()

# The output of every factory program matches the x86-64 build's (the tolerance and the figures
# are in tools/render/render.cpp). That build is the one in TARVO2_REFERENCE_BUILD; ./test.sh
# builds it first.
set(TARVO2_REFERENCE_BUILD "${CMAKE_CURRENT_SOURCE_DIR}/build" CACHE PATH
    "The x86-64 build whose tarvo2_render the 32-bit build's output is compared with")
add_test(NAME Arch32.FactoryProgramsSoundAsInTheX86_64Build
    COMMAND sh -c [=[
        set -e
        if [ ! -x "$2/tarvo2_render" ]; then
            echo "no $2/tarvo2_render: build the x86-64 build first (./test.sh does)"; exit 1
        fi
        ${4:+"$4"} "$1" render "$3/render-i386.raw"
        "$2/tarvo2_render" render "$3/render-x86_64.raw"
        "$2/tarvo2_render" compare "$3/render-i386.raw" "$3/render-x86_64.raw"
    ]=] sh "$<TARGET_FILE:tarvo2_render>" "${TARVO2_REFERENCE_BUILD}" "${CMAKE_CURRENT_BINARY_DIR}"
           "${CMAKE_CROSSCOMPILING_EMULATOR}")
