# Builds <dest>/pluginterfaces/vst2.x/ from Debian's fst-dev header, the folder
# JUCE's VST wrapper includes. The flexible array in the speaker arrangement gets
# a fixed size of 8 (same layout): JUCE's VST code sizes its allocations with
# sizeof and would overflow the heap with the flexible array.
#
# fst.h numbers the opcodes it has not pinned down 100000 and up, numbers no host
# sends or answers: hosts never heard the plug-in's display and latency notices, and
# JUCE's handlers of the bypass, the tail, the keyboard focus and the MIDI channel
# counts never ran. Every opcode JUCE's VST wrapper names gets the number hosts of
# the VST 2.4 interface use (as in the free VST 2.x-compatible header "vestige" that
# LMMS and Ardour ship), and the configure stops when one of them is still left
# unnumbered (a JUCE that names another) or when two opcodes share a number.

set(TARVO2_FST_DIR "/usr/include/pluginterfaces/fst" CACHE PATH "Folder holding fst.h (package fst-dev)")

# Replaces `from` by `to` in the header's text held in the variable text_var; a text without
# `from` stops the configure (another fst-dev version).
function(tarvo2_shim_replace text_var from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${fst_header}: '${from}' not found; check the fst-dev version")
    endif()
    string(REPLACE "${from}" "${to}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

# Host opcodes (audioMaster...) and plug-in opcodes (eff...) that fst.h leaves unnumbered, as
# name:number.
set(TARVO2_VST2_HOST_OPCODES "IOChanged:13" "VendorSpecific:35" "UpdateDisplay:42")
set(TARVO2_VST2_EFFECT_OPCODES "SetBypass:44" "GetTailSize:52" "KeysRequired:57"
    "GetNumMidiInputChannels:78" "GetNumMidiOutputChannels:79")

# Stops the configure when an opcode that the wrapper source (JUCE's VST wrapper) names is still
# a placeholder in the header's text.
function(tarvo2_shim_check_used_opcodes text wrapper_source)
    if(NOT EXISTS "${wrapper_source}")
        message(FATAL_ERROR "JUCE's VST wrapper not found at ${wrapper_source}; the opcodes it uses cannot be checked")
    endif()
    file(READ "${wrapper_source}" wrapper_text)
    string(REGEX MATCHALL "(audioMaster|eff)[A-Z][A-Za-z0-9]*" used "${wrapper_text}")
    list(REMOVE_DUPLICATES used)
    set(left "")
    foreach(name IN LISTS used)
        if(name MATCHES "^audioMaster(.*)$")
            set(placeholder "FST_HOST_OPCODE_UNKNOWN(${CMAKE_MATCH_1})")
        else()
            string(REGEX REPLACE "^eff" "" bare "${name}")
            set(placeholder "FST_EFFECT_OPCODE_UNKNOWN(${bare})")
        endif()
        string(FIND "${text}" "${placeholder}" at)
        if(NOT at EQUAL -1)
            list(APPEND left "${name}")
        endif()
    endforeach()
    if(left)
        list(JOIN left ", " left_text)
        message(FATAL_ERROR "JUCE's VST wrapper uses opcodes that the VST header leaves without a host's "
                            "number: ${left_text}. Give them their numbers in cmake/Vst2Shim.cmake.")
    endif()
endfunction()

# Stops the configure when two opcodes of one kind share a number: host opcodes are
# FST_HOST_OPCODE... and fst_audioMaster..., plug-in opcodes FST_EFFECT_OPCODE... and fst_eff....
function(tarvo2_shim_check_distinct_numbers text kind)
    if(kind STREQUAL "HOST")
        set(prefix "fst_audioMaster")
    else()
        set(prefix "fst_eff")
    endif()
    string(REGEX MATCHALL "FST_${kind}_OPCODE(_EXPERIMENTAL)?\\([A-Za-z0-9_]+, *[0-9]+\\)" entries "${text}")
    string(REGEX MATCHALL "\\(${prefix}[A-Za-z0-9_]+\\) *= *[0-9]+" named "${text}")
    foreach(entry IN LISTS entries named)
        string(REGEX REPLACE "^[^(]*\\(([A-Za-z0-9_]+)[,)] *=? *([0-9]+)\\)?$" "\\1;\\2" pair "${entry}")
        list(GET pair 0 name)
        list(GET pair 1 number)
        if(DEFINED seen_${number})
            message(FATAL_ERROR "VST header: the ${kind} opcodes ${seen_${number}} and ${name} are both numbered ${number}")
        endif()
        set(seen_${number} "${name}")
    endforeach()
endfunction()

function(tarvo2_generate_vst2_shim dest)
    set(fst_header "${TARVO2_FST_DIR}/fst.h")
    if(NOT EXISTS "${fst_header}")
        message(FATAL_ERROR "fst.h not found in ${TARVO2_FST_DIR}; install the package fst-dev")
    endif()

    set(out_dir "${dest}/pluginterfaces/vst2.x")
    file(MAKE_DIRECTORY "${out_dir}")

    file(READ "${fst_header}" fst_text)
    tarvo2_shim_replace(fst_text "t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];")
    foreach(kind HOST EFFECT)
        foreach(entry IN LISTS TARVO2_VST2_${kind}_OPCODES)
            string(REPLACE ":" ";" pair "${entry}")
            list(GET pair 0 name)
            list(GET pair 1 number)
            tarvo2_shim_replace(fst_text "FST_${kind}_OPCODE_UNKNOWN(${name})" "FST_${kind}_OPCODE(${name}, ${number})")
        endforeach()
        tarvo2_shim_check_distinct_numbers("${fst_text}" ${kind})
    endforeach()
    tarvo2_shim_check_used_opcodes("${fst_text}" "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp")

    # Rewrite only on change so the plug-in is not rebuilt at every configure.
    set(out_header "${out_dir}/fst.h")
    set(old_text "")
    if(EXISTS "${out_header}")
        file(READ "${out_header}" old_text)
    endif()
    if(NOT old_text STREQUAL fst_text)
        file(WRITE "${out_header}" "${fst_text}")
    endif()

    foreach(name aeffect.h aeffectx.h)
        configure_file("${TARVO2_FST_DIR}/${name}" "${out_dir}/${name}" COPYONLY)
    endforeach()

    set_property(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" APPEND PROPERTY
        CMAKE_CONFIGURE_DEPENDS "${fst_header}" "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp")
endfunction()
