# Builds <dest>/pluginterfaces/vst2.x/ from Debian's fst-dev header, the folder
# JUCE's VST wrapper includes. The flexible array in the speaker arrangement gets
# a fixed size of 8 (same layout): JUCE's VST code sizes its allocations with
# sizeof and would overflow the heap with the flexible array.
#
# fst.h numbers the host opcodes it has not pinned down 100000 and up, so hosts
# never heard the plug-in's display and latency notices (JUCE's wrapper sends them
# by name). Two get the numbers hosts answer: audioMasterIOChanged 13 and
# audioMasterUpdateDisplay 42, as in the free VST 2.x-compatible header "vestige"
# that LMMS and Ardour ship, and as hosts of the VST 2.4 interface read them.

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

function(tarvo2_generate_vst2_shim dest)
    set(fst_header "${TARVO2_FST_DIR}/fst.h")
    if(NOT EXISTS "${fst_header}")
        message(FATAL_ERROR "fst.h not found in ${TARVO2_FST_DIR}; install the package fst-dev")
    endif()

    set(out_dir "${dest}/pluginterfaces/vst2.x")
    file(MAKE_DIRECTORY "${out_dir}")

    file(READ "${fst_header}" fst_text)
    tarvo2_shim_replace(fst_text "t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];")
    tarvo2_shim_replace(fst_text "FST_HOST_OPCODE_UNKNOWN(IOChanged)" "FST_HOST_OPCODE(IOChanged, 13)")
    tarvo2_shim_replace(fst_text "FST_HOST_OPCODE_UNKNOWN(UpdateDisplay)" "FST_HOST_OPCODE(UpdateDisplay, 42)")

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
        CMAKE_CONFIGURE_DEPENDS "${fst_header}")
endfunction()
