find_package(GTest REQUIRED)
include(GoogleTest)

# murmel_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test in it carries the label, so
# `ctest -L <label>` runs one subsystem.
function(murmel_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  murmel_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    MURMEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MURMEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    MURMEL_RESOURCES_DIR="${MURMEL_RESOURCES_DIR}"
    MURMEL_VAD_MODEL="${MURMEL_VAD_MODEL}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
