find_package(GTest REQUIRED)
include(GoogleTest)

# murmel_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...>
#             [TIMEOUT <seconds>] [UNITY])
# One GoogleTest executable; every test in it carries the label, so
# `ctest -L <label>` runs one subsystem.
#
# UNITY compiles the sources in batches, several files to one translation
# unit (CMake's unity build): GoogleTest, GoogleMock and our headers are then
# parsed once per batch instead of once per file, which is most of a test
# file's compile time. The files of such an executable share their file-scope
# names, anonymous namespaces included, so two files must not define the same
# helper name. A file that has to keep its own is left out of the batches in
# the folder's CMakeLists.txt:
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Configure with -DMURMEL_UNITY_TESTS=OFF to compile every file on its own.
option(MURMEL_UNITY_TESTS "Batch the sources of test executables marked UNITY" ON)
set(MURMEL_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity test executable")

function(murmel_test name)
  cmake_parse_arguments(T "UNITY" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  murmel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MURMEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MURMEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MURMEL_RESOURCES_DIR="${MURMEL_RESOURCES_DIR}"
    MURMEL_VAD_MODEL="${MURMEL_VAD_MODEL}")
  if(T_UNITY AND MURMEL_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${MURMEL_UNITY_BATCH_SIZE})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
