# SPDX-License-Identifier: GPL-3.0-or-later
# Warning flags for the project's own sources (JUCE's module sources keep their own). The
# framework's listener lists trip g++ 12's dangling-pointer check in every file that uses them.
add_library(tessaphone_warnings INTERFACE)
target_compile_options(tessaphone_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
