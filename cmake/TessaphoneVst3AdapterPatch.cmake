# SPDX-License-Identifier: GPL-3.0-or-later

# The packaged framework's VST3 adapter allocates on the audio thread in every process call: it
# copies a channel mapping that holds a std::vector (juce_VST3Common.h). Our one-line fix is
# carried as a patch and applied at configure time to a copy of that one header in the build tree,
# which the VST3 target then finds before the installed one. The installed framework is never
# changed. A framework whose header the patch does not fit (a later release has the fix) is used
# as it is.
function(tessaphone_patch_vst3_adapter target)
    set(header "format_types/juce_VST3Common.h")
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors/${header}")
    set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-input-mapping-by-reference.patch")
    set(copy_root "${CMAKE_CURRENT_BINARY_DIR}/juce-patched")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}" "${original}")

    find_program(TESSAPHONE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${copy_root}")
    file(COPY "${original}" DESTINATION "${copy_root}/juce_audio_processors/format_types")
    execute_process(
        COMMAND "${TESSAPHONE_PATCH_PROGRAM}" --forward --batch --silent -p1
                -d "${copy_root}/juce_audio_processors" -i "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(STATUS "The VST3 adapter patch does not fit this framework; its own header is used: ${output}")
        file(REMOVE_RECURSE "${copy_root}")
        return()
    endif()

    target_include_directories(${target} BEFORE PRIVATE "${copy_root}")
endfunction()
