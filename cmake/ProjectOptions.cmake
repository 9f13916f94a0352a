# Compile options for our own targets. Reports must come out identical on every machine, so
# floating point stays plain IEEE double: no fused multiply-add contraction, no fast-math, no
# tuning for the build machine's processor.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
    -ffp-contract=off
    -fno-fast-math
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wdouble-promotion
    $<$<BOOL:${SDT_WARNINGS_AS_ERRORS}>:-Werror>)

if(CMAKE_CXX_FLAGS MATCHES "march=native|ffast-math|Ofast")
    message(FATAL_ERROR "The reports depend on plain IEEE double arithmetic: "
                        "-march=native, -ffast-math and -Ofast are not allowed.")
endif()
