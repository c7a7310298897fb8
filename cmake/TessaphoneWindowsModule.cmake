# SPDX-License-Identifier: GPL-3.0-or-later
# Windows builds of the converter's host modules: one 64-bit DLL per format, named
# <product>_win.<extension>, carrying the shared version resource. Does nothing on other platforms,
# where the modules keep the framework's bundle layout named after the product.

set(TESSAPHONE_VERSION_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/../plugin/resources/windows/ModuleVersion.rc.in")

# tessaphone_describe_windows_module(<target> <extension> <output directory>)
function(tessaphone_describe_windows_module target extension output_dir)
    if(NOT WIN32)
        return()
    endif()

    set(TESSAPHONE_RC_COMPANY "Brindlecot")
    set(TESSAPHONE_RC_PRODUCT "Tessaphone Converter")
    set(TESSAPHONE_RC_VERSION "${PROJECT_VERSION}")
    set(TESSAPHONE_RC_VERSION_MAJOR "${PROJECT_VERSION_MAJOR}")
    set(TESSAPHONE_RC_VERSION_MINOR "${PROJECT_VERSION_MINOR}")
    set(TESSAPHONE_RC_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
    set(TESSAPHONE_RC_FILE_NAME "TessaphoneConverter_win.${extension}")
    set(TESSAPHONE_RC_LEGAL "Copyright (C) Brindlecot. Licensed under the GNU General Public License, version 3 or later.")

    # The icon groups come from the plug-in's icon file when the project has one.
    set(TESSAPHONE_RC_ICON "")
    set(icon "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../plugin/resources/windows/TessaphoneConverter.ico")
    if(EXISTS "${icon}")
        file(TO_CMAKE_PATH "${icon}" icon)
        set(TESSAPHONE_RC_ICON "IDI_ICON1 ICON \"${icon}\"")
    endif()

    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${TESSAPHONE_VERSION_RC_TEMPLATE}" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")

    # A single DLL file rather than a bundle folder.
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "TessaphoneConverter_win"
        PREFIX ""
        SUFFIX ".${extension}"
        LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
        RUNTIME_OUTPUT_DIRECTORY "${output_dir}")
endfunction()
