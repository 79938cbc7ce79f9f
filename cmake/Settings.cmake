# Language, warnings and output folders, the same for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The library finds its modules beside itself, and the tuner drivers beside the executable. Installed, one folder below
# the prefix holds the library, the modules, zvtv and its tuners/ in the same way; see cmake/Install.cmake.
include(GNUInstallDirs)
set(ZVMP_BIN_DIR "${PROJECT_BINARY_DIR}/bin")
set(ZVMP_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/zvmpsdk")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${ZVMP_BIN_DIR}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${ZVMP_BIN_DIR}")

add_compile_definitions(_FILE_OFFSET_BITS=64)
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 raises these inside the standard library's own containers once they are inlined (GCC bugs 105329,
  # 105562, 107852); the sanitizer presets look for the real thing.
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow
                      -Wno-stringop-overread -Wno-psabi)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    # With this pass GCC 12 turns `x == 0 ? 0 : 0x80004005` into code that loads only the constant's lower half,
    # and so a failure into a success.
    add_compile_options(-fno-if-conversion)
  endif()
else()
  # Clang reports the standard library's own use of a deprecated function inside std::stable_sort.
  add_compile_options(-Wno-deprecated-declarations)
endif()

find_program(ZVMP_CCACHE ccache)
if(ZVMP_CCACHE)
  # With relative paths, every checkout on a machine shares one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${ZVMP_CCACHE}")
endif()
