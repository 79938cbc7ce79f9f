# One function for each kind of target, so that a folder's CMakeLists.txt only lists its sources and what it links.

set(ZVMP_TEST_TIMEOUT_SECONDS 120)

# The public headers.
add_library(zvmp_headers INTERFACE)
target_include_directories(zvmp_headers INTERFACE "${PROJECT_SOURCE_DIR}/include")
set(ZVMP_MODULES_SOURCE_DIR "${PROJECT_SOURCE_DIR}/modules")
set(ZVMP_MODULE_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/module.map")

# Adds every folder below `parent` that has a CMakeLists.txt.
function(zvmp_add_folders parent)
  file(GLOB lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${parent}/*/CMakeLists.txt")
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory("${folder}")
  endforeach()
endfunction()

# zvmp_add_layer(<folder> SOURCES ... LINKS ...): the static library zvmp_<folder>, a part of libZVMPSDK.so.
function(zvmp_add_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(zvmp_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zvmp_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(zvmp_${name} PUBLIC zvmp_headers ${ARG_LINKS})
  set_property(GLOBAL APPEND PROPERTY ZVMP_LAYERS zvmp_${name})
endfunction()

# zvmp_add_module(<target> FILE <file name> [FOLDER <below bin/>] SOURCES ... LINKS ...): a loadable module.
function(zvmp_add_module target)
  cmake_parse_arguments(ARG "" "FILE;FOLDER" "SOURCES;LINKS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE zvmp_headers ${ARG_LINKS})
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL "LINKER:--version-script=${ZVMP_MODULE_EXPORTS}")
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "${ARG_FILE}"
                                             LIBRARY_OUTPUT_DIRECTORY "${ZVMP_BIN_DIR}/${ARG_FOLDER}"
                                             LINK_DEPENDS "${ZVMP_MODULE_EXPORTS}")
  # Those of modules/ ship with the library; the tests' own stay in the build.
  cmake_path(IS_PREFIX ZVMP_MODULES_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE shipped)
  if(shipped)
    set_property(GLOBAL APPEND PROPERTY ZVMP_SHIPPED_MODULES ${target})
    install(TARGETS ${target} LIBRARY DESTINATION "${ZVMP_INSTALL_DIR}/${ARG_FOLDER}")
  endif()
endfunction()

# zvmp_add_test(<name> SOURCES ... LINKS ... [DEPENDS <modules it loads>]): the program <name>_test. Its ctest label
# is the name of its folder.
function(zvmp_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEPENDS" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${ARG_LINKS} zvmp_test_support GTest::gmock_main)
  if(ARG_DEPENDS)
    add_dependencies(${name}_test ${ARG_DEPENDS})
  endif()
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME label)
  gtest_discover_tests(${name}_test TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${label} TIMEOUT ${ZVMP_TEST_TIMEOUT_SECONDS})
endfunction()

# zvmp_add_benchmark(<name> SOURCES ... LINKS ... [DEPENDS ...]): the program <name>_bench; see bench/support/ratio.h.
function(zvmp_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;DEPENDS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${ARG_LINKS} zvmp_bench_support)
  if(ARG_DEPENDS)
    add_dependencies(${name}_bench ${ARG_DEPENDS})
  endif()
endfunction()

# zvmp_add_fuzzer(<name> SOURCES ... LINKS ...): the program <name>_fuzz; see tests/fuzz/fuzz_target.h. Without
# libFuzzer it is an ordinary test that runs the target on its seeds and on cut and damaged copies of them.
function(zvmp_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name}_fuzz ${ARG_SOURCES})
  target_link_libraries(${name}_fuzz PRIVATE ${ARG_LINKS} zvmp_fuzz_driver)
  set_property(GLOBAL APPEND PROPERTY ZVMP_FUZZERS ${name}_fuzz)
  if(NOT ZVMP_LIBFUZZER)
    add_test(NAME fuzz.${name} COMMAND ${name}_fuzz)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${ZVMP_TEST_TIMEOUT_SECONDS})
  endif()
endfunction()
