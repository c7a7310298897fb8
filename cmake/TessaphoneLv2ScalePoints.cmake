# SPDX-License-Identifier: GPL-3.0-or-later
# Run as a script after the LV2 bundle's description is written:
#   cmake -DTTL=<bundle>/dsp.ttl -P TessaphoneLv2ScalePoints.cmake
#
# The framework's LV2 client labels the entries of a choice or boolean parameter at the
# normalised positions 0, 1/(n-1), ..., 1 while it declares the parameter's range as the entry
# indices min..max, so hosts show and snap to the wrong entries ("Invert" of three orientations
# reads as 0.5). This moves every scale point of such a parameter to its index, min + i.
# A parameter whose points cannot be indices (non-integer range, or a count that differs from
# max - min + 1) stops the build, so that a change in the framework's output is noticed.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL OR NOT EXISTS "${TTL}")
    message(FATAL_ERROR "TessaphoneLv2ScalePoints: no TTL file given")
endif()

file(READ "${TTL}" rest)

set(result "")
set(index 0)
set(minimum "")
set(maximum "")
set(parameter "")

function(_tessaphone_check_parameter)
    if(parameter STREQUAL "")
        return()
    endif()
    math(EXPR expected "${maximum} - ${minimum} + 1")
    if(NOT index EQUAL expected)
        message(FATAL_ERROR "TessaphoneLv2ScalePoints: ${parameter} has ${index} scale points for the range ${minimum}..${maximum}")
    endif()
endfunction()

while(TRUE)
    string(FIND "${rest}" "rdf:value " at)
    if(at EQUAL -1)
        break()
    endif()

    string(SUBSTRING "${rest}" 0 ${at} before)

    # A new parameter description starts between the previous scale point and this one
    # (the last one described there owns the point).
    string(FIND "${before}" "a lv2:Parameter" starts REVERSE)
    if(NOT starts EQUAL -1)
        _tessaphone_check_parameter()
        string(SUBSTRING "${before}" 0 ${starts} head)
        string(FIND "${head}" "plug:" name_at REVERSE)
        string(SUBSTRING "${before}" ${name_at} -1 block)
        string(REGEX MATCH "^plug:([A-Za-z0-9_]+)" _ "${block}")
        set(parameter "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:minimum ([^ \t\r\n]+)" _ "${block}")
        set(minimum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:maximum ([^ \t\r\n]+)" _ "${block}")
        set(maximum "${CMAKE_MATCH_1}")
        set(index 0)

        if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
            message(FATAL_ERROR "TessaphoneLv2ScalePoints: ${parameter} has scale points but the range ${minimum}..${maximum}")
        endif()
    endif()

    math(EXPR at_value "${at} + 10")
    string(SUBSTRING "${rest}" ${at_value} -1 rest)
    string(REGEX MATCH "^[^ \t\r\n;]+" old_value "${rest}")
    string(LENGTH "${old_value}" old_length)
    string(SUBSTRING "${rest}" ${old_length} -1 rest)

    math(EXPR value "${minimum} + ${index}")
    string(APPEND result "${before}rdf:value ${value}")
    math(EXPR index "${index} + 1")
endwhile()

_tessaphone_check_parameter()
string(APPEND result "${rest}")
file(WRITE "${TTL}" "${result}")
