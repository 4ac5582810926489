# The VST header's opcode numbers (cmake/Vst2Shim.cmake): with the numbers as they are the header
# is made, each opcode JUCE's VST wrapper uses carrying the number hosts send; the configure stops
# when one of them is left without a number, and when two opcodes share one.
#
#   cmake -DSHIM=<cmake/Vst2Shim.cmake> -DJUCE_MODULES_DIR=<JUCE's modules> -DWORK=<scratch folder> -P <this file>

if(NOT DEFINED CASE)
    set(failures "")
    foreach(case numbered unnumbered shared)
        file(REMOVE_RECURSE "${WORK}/${case}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -DCASE=${case} "-DSHIM=${SHIM}" "-DJUCE_MODULES_DIR=${JUCE_MODULES_DIR}"
                                "-DWORK=${WORK}/${case}" -P "${CMAKE_CURRENT_LIST_FILE}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
        string(REGEX REPLACE "[ \n]+" " " said "${out} ${err}")
        if(case STREQUAL "numbered")
            if(NOT result EQUAL 0)
                list(APPEND failures "numbered: the header was not made: ${said}")
            endif()
        elseif(result EQUAL 0)
            list(APPEND failures "${case}: the header was made")
        elseif(case STREQUAL "unnumbered" AND NOT said MATCHES "without a host's number: effGetTailSize")
            list(APPEND failures "unnumbered: the message does not name effGetTailSize: ${said}")
        elseif(case STREQUAL "shared" AND NOT said MATCHES "CanDo and GetTailSize are both numbered 51")
            list(APPEND failures "shared: the message does not name the two opcodes: ${said}")
        endif()
    endforeach()
    if(failures)
        list(JOIN failures "\n" text)
        message(FATAL_ERROR "${text}")
    endif()
    return()
endif()

# One case, in a child: the header made with the numbers as the case has them.
function(set_property)
endfunction()
include("${SHIM}")
if(CASE STREQUAL "unnumbered")
    list(REMOVE_ITEM TARVO2_VST2_EFFECT_OPCODES "GetTailSize:52")
elseif(CASE STREQUAL "shared")
    list(TRANSFORM TARVO2_VST2_EFFECT_OPCODES REPLACE "^GetTailSize:52$" "GetTailSize:51")
endif()
tarvo2_generate_vst2_shim("${WORK}")

file(READ "${WORK}/pluginterfaces/vst2.x/fst.h" text)
foreach(expected "FST_HOST_OPCODE(IOChanged, 13)" "FST_HOST_OPCODE(VendorSpecific, 35)"
                 "FST_HOST_OPCODE(UpdateDisplay, 42)" "FST_EFFECT_OPCODE(SetBypass, 44)"
                 "FST_EFFECT_OPCODE(GetTailSize, 52)" "FST_EFFECT_OPCODE(KeysRequired, 57)"
                 "FST_EFFECT_OPCODE(GetNumMidiInputChannels, 78)" "FST_EFFECT_OPCODE(GetNumMidiOutputChannels, 79)")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the header lacks ${expected}")
    endif()
endforeach()
