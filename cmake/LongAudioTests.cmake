# Read by CTest after the test programs' discovered tests (CMakeLists.txt adds it to the
# directory's TEST_INCLUDE_FILES): the longest audio renders carry the label long_audio. Under
# QEMU they take 40 s to 9 min each, half the emulated 32-bit run's time, so ./test.sh leaves
# them to the x86-64 run there (ctest -LE long_audio).
#
# A test named here that no test program has any more stops CTest, so that a rename cannot
# quietly move a test out of the list and back into the emulated run.

set(tarvo2_long_audio_tests
    VstHostRobustness.NonFiniteInputNeverPoisonsTheEffect
    ProcessorListening.EchoShiftClimbsAnOctaveEachEcho
    FactoryLevels.NoProgramPeaksAboveMinusOneDbfsForADrumLoopOrASungTone
    FactoryPrograms.EveryProgramLoadsAndPlaysCleanly
    FactoryPrograms.EveryPartsetLoadsAndPlaysCleanly
    ProcessorListening.DiatonicThirdUpInCMajor
    ProcessorListening.DelayedFifthOfABurst
    ProcessorListening.SilenceDecaysBelowTheFloor
    ShifterTiming.DiatonicGrainsStartAtTheLeastDistance)

# gtest_discover_tests lists each program's tests in <target>_TESTS.
set(tarvo2_long_audio_missing "")
foreach(test IN LISTS tarvo2_long_audio_tests)
    list(FIND tarvo2_core_tests_TESTS "${test}" in_core)
    list(FIND tarvo2_vst_host_tests_TESTS "${test}" in_host)
    if(in_core GREATER -1 OR in_host GREATER -1)
        set_tests_properties("${test}" PROPERTIES LABELS long_audio)
    else()
        list(APPEND tarvo2_long_audio_missing "${test}")
    endif()
endforeach()
# A program not built yet has no list (CTest reports it as not built).
if(tarvo2_long_audio_missing AND DEFINED tarvo2_core_tests_TESTS AND DEFINED tarvo2_vst_host_tests_TESTS)
    string(REPLACE ";" ", " tarvo2_long_audio_missing "${tarvo2_long_audio_missing}")
    message(FATAL_ERROR "cmake/LongAudioTests.cmake names tests that do not exist: "
        "${tarvo2_long_audio_missing}")
endif()
