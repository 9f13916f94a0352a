# Link-time optimisation for the optimised build types, where the toolchain supports it. It
# changes no digit of any report: floating point stays plain IEEE double across inlined calls as
# well (ProjectOptions.cmake), and scripts/output-snapshot.py compares two builds to prove it.
# Debug builds (dev, asan) and the fuzzing build (scripts/fuzz.sh sets SDT_LTO=OFF) link as usual.
# An explicit CMAKE_INTERPROCEDURAL_OPTIMIZATION on the command line takes precedence.
if(NOT SDT_LTO OR DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    return()
endif()
get_property(sdt_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT sdt_multi_config AND NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    return()
endif()

include(CheckIPOSupported)
check_ipo_supported(RESULT sdt_ipo_supported OUTPUT sdt_ipo_output LANGUAGES CXX)
if(sdt_ipo_supported)
    # Per build type, so that multi-configuration generators get it only where it belongs.
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
else()
    message(STATUS "Link-time optimisation not supported by this toolchain: ${sdt_ipo_output}")
endif()
