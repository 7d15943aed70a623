# SPDX-License-Identifier: BSD-2-Clause
# Address and undefined-behaviour sanitizers, when DRAVIK_SANITIZE is on.
# The top level links this to every target it defines, so no object of a
# sanitizer build goes without them.
add_library(dravik_sanitizers INTERFACE)
if(DRAVIK_SANITIZE)
  target_compile_options(dravik_sanitizers INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(dravik_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
