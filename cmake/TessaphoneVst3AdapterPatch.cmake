# SPDX-License-Identifier: GPL-3.0-or-later

# Two faults of the packaged framework's VST3 adapter live in one header (juce_VST3Common.h): it
# allocates on the audio thread in every process call (it copies a channel mapping that holds a
# std::vector), and it processes silence when a host passes another number of channel buffers on
# a bus than the bus's arrangement has. Our fixes are carried as patches, applied in order at
# configure time to a copy of that one header in the build tree, which the VST3 target then finds
# before the installed one. The installed framework is never changed. A framework whose header
# the patches do not fit (a later release) is used as it is.
function(tessaphone_patch_vst3_adapter target)
    set(header "format_types/juce_VST3Common.h")
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors/${header}")
    set(patch_files
        "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-input-mapping-by-reference.patch"
        "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-channel-buffers-as-passed.patch")
    set(copy_root "${CMAKE_CURRENT_BINARY_DIR}/juce-patched")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_files} "${original}")

    find_program(TESSAPHONE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${copy_root}")
    file(COPY "${original}" DESTINATION "${copy_root}/juce_audio_processors/format_types")
    foreach(patch_file IN LISTS patch_files)
        execute_process(
            COMMAND "${TESSAPHONE_PATCH_PROGRAM}" --forward --batch --silent -p1
                    -d "${copy_root}/juce_audio_processors" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            get_filename_component(patch_name "${patch_file}" NAME)
            message(STATUS "The VST3 adapter patch ${patch_name} does not fit this framework; its own header is used: ${output}")
            file(REMOVE_RECURSE "${copy_root}")
            return()
        endif()
    endforeach()

    target_include_directories(${target} BEFORE PRIVATE "${copy_root}")
endfunction()
