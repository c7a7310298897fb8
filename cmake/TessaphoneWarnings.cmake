# SPDX-License-Identifier: GPL-3.0-or-later
# Warning flags for the project's own sources (JUCE's module sources keep their own).
add_library(tessaphone_warnings INTERFACE)
target_compile_options(tessaphone_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-dangling-pointer>)
