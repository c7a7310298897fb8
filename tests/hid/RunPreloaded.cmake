# SPDX-License-Identifier: GPL-3.0-or-later
# Runs PROGRAM with the emulator library PRELOADed and the ENVIRONMENT settings, then checks its exit
# code and that every EXPECT pattern occurs in its output. Also checks that PROGRAM itself links the
# system's hidapi, so that the emulator reaches it only by preloading.

find_program(READELF readelf)
if(READELF)
    execute_process(COMMAND ${READELF} -d "${PROGRAM}" OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "libhidapi-hidraw\\.so")
        message(FATAL_ERROR "${PROGRAM} does not link the system's hidapi:\n${dynamic}")
    endif()
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
        "LD_PRELOAD=${PRELOAD}"
        "ASAN_OPTIONS=verify_asan_link_order=0"
        ${ENVIRONMENT}
        "${PROGRAM}"
    RESULT_VARIABLE exit_code
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)

message(STATUS "output:\n${output}${errors}")

if(NOT exit_code STREQUAL "${EXPECTED_EXIT}")
    message(FATAL_ERROR "exit code ${exit_code}, expected ${EXPECTED_EXIT}")
endif()
if(NOT errors MATCHES "tessaphone-hidemu: emulated microphone")
    message(FATAL_ERROR "the emulator was not preloaded")
endif()
foreach(pattern IN LISTS EXPECT)
    if(NOT output MATCHES "${pattern}")
        message(FATAL_ERROR "output lacks: ${pattern}")
    endif()
endforeach()
