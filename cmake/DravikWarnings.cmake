# Every target links dravik_warnings, so the flags live in one place.
add_library(dravik_warnings INTERFACE)
if(MSVC)
  target_compile_options(dravik_warnings INTERFACE /W4 $<$<BOOL:${DRAVIK_WERROR}>:/WX>)
else()
  target_compile_options(dravik_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${DRAVIK_WERROR}>:-Werror>)
endif()
