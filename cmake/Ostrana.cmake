# Helpers shared by every component's CMakeLists.txt.

function(ostrana_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# ostrana_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [TIMEOUT s])
# One QtTest executable per component, run offscreen under CTest, with the shared test support
# (tests/common).
function(ostrana_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ostrana_testsupport ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTRANA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;OSTRANA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
