# SPDX-License-Identifier: GPL-3.0-or-later
# Windows builds: the version resource (with icons, and a manifest for the application) that each
# DLL and EXE carries, and the names of the converter's host modules. Does nothing on other
# platforms.

set(TESSAPHONE_VERSION_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../plugin/resources/windows/ModuleVersion.rc.in")

# tessaphone_add_windows_version_resource(<target> PRODUCT <name> VERSION <x.y.z> FILE_NAME <file>
#                                         FILE_TYPE <VFT_DLL|VFT_APP> [ICON <.ico>] [MANIFEST <file>])
# The product name serves as product name and file description; the company is the maker. The
# icon file gives the two icon groups IDI_ICON1 and IDI_ICON2.
function(tessaphone_add_windows_version_resource target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(RC "" "PRODUCT;VERSION;FILE_NAME;FILE_TYPE;ICON;MANIFEST" "" ${ARGN})

    set(TESSAPHONE_RC_COMPANY "Brindlecot")
    set(TESSAPHONE_RC_PRODUCT "${RC_PRODUCT}")
    set(TESSAPHONE_RC_VERSION "${RC_VERSION}")
    # The fixed version's four numbers: x.y.z.0.
    string(REPLACE "." "," TESSAPHONE_RC_VERSION_WORDS "${RC_VERSION}.0")
    set(TESSAPHONE_RC_FILE_NAME "${RC_FILE_NAME}")
    set(TESSAPHONE_RC_FILE_TYPE "${RC_FILE_TYPE}")
    set(TESSAPHONE_RC_LEGAL "Copyright (C) Brindlecot. Licensed under the GNU General Public License, version 3 or later.")

    set(TESSAPHONE_RC_RESOURCES "")
    if(RC_ICON)
        string(APPEND TESSAPHONE_RC_RESOURCES "IDI_ICON1 ICON \"${RC_ICON}\"\nIDI_ICON2 ICON \"${RC_ICON}\"\n")
    endif()
    if(RC_MANIFEST)
        # The process's manifest (resource 1 of type RT_MANIFEST).
        string(APPEND TESSAPHONE_RC_RESOURCES "1 24 \"${RC_MANIFEST}\"\n")
    endif()

    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${TESSAPHONE_VERSION_RC_TEMPLATE}" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    if(RC_ICON)
        set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${RC_ICON}")
    endif()
endfunction()

# tessaphone_describe_windows_module(<target> <extension> [<output directory>])
# Adds the version resource of TessaphoneConverter_win.<extension> to <target> (another module
# sets TESSAPHONE_WINDOWS_PRODUCT and TESSAPHONE_WINDOWS_FILE_STEM before calling). With an output
# directory the target's file is also named so and placed there; without one the target keeps the
# name and place that the framework gives it (the VST3 bundle, already named after the product).
function(tessaphone_describe_windows_module target extension)
    if(NOT WIN32)
        return()
    endif()

    # The icon groups: the maker's logo, made into an icon file by the framework's icon tool.
    set(icon_source "${PROJECT_SOURCE_DIR}/control/resources/images/Brindlecot.png")
    set(icon "${CMAKE_CURRENT_BINARY_DIR}/${target}.ico")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${icon_source}")
    if(NOT EXISTS "${icon}" OR "${icon_source}" IS_NEWER_THAN "${icon}")
        get_target_property(juceaide juce::juceaide IMPORTED_LOCATION)
        execute_process(COMMAND "${juceaide}" winicon "${icon}" "${icon_source}" RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not make ${icon} from ${icon_source}")
        endif()
    endif()

    set(product "Tessaphone Converter")
    set(stem "TessaphoneConverter_win")
    if(DEFINED TESSAPHONE_WINDOWS_PRODUCT)
        set(product "${TESSAPHONE_WINDOWS_PRODUCT}")
        set(stem "${TESSAPHONE_WINDOWS_FILE_STEM}")
    endif()

    tessaphone_add_windows_version_resource(${target}
        PRODUCT "${product}"
        VERSION "${PROJECT_VERSION}"
        FILE_NAME "${stem}.${extension}"
        FILE_TYPE VFT_DLL
        ICON "${icon}")

    if(ARGC GREATER 2)
        set_target_properties(${target} PROPERTIES
            OUTPUT_NAME "${stem}"
            PREFIX ""
            SUFFIX ".${extension}"
            LIBRARY_OUTPUT_DIRECTORY "${ARGV2}"
            RUNTIME_OUTPUT_DIRECTORY "${ARGV2}")
    endif()
endfunction()
