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

# ostrana_svg_pictures(OUT_VAR NAME SVG_DIR LABEL)
# A program's pictures: every SVG under SVG_DIR drawn into a PNG at build time by the player's picture tool
# (ostrana_svg2png) and compiled into the Qt resource NAME as ":/Resources/<name>.png"; the generated
# sources land in OUT_VAR. A static library that holds them registers them with Q_INIT_RESOURCE(NAME).
function(ostrana_svg_pictures out_var name svg_dir label)
  file(GLOB _svgs CONFIGURE_DEPENDS ${svg_dir}/*.svg)
  list(SORT _svgs)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  file(MAKE_DIRECTORY ${_dir})
  set(_pngs)
  set(_qrc_files "")
  foreach(svg IN LISTS _svgs)
    get_filename_component(_name ${svg} NAME_WE)
    list(APPEND _pngs "${_dir}/${_name}.png")
    string(APPEND _qrc_files "    <file alias=\"Resources/${_name}.png\">${_name}.png</file>\n")
  endforeach()
  # One run draws every picture; sanitizer builds must not fail the build on the tool's exit-time leaks.
  add_custom_command(
    OUTPUT ${_pngs}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:ostrana_svg2png> ${_dir} ${_svgs}
    DEPENDS ostrana_svg2png ${_svgs}
    COMMENT "Drawing ${label}'s pictures"
    VERBATIM)
  set(_qrc ${_dir}/${name}.qrc)
  file(CONFIGURE OUTPUT ${_qrc} CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${_qrc_files}  </qresource>\n</RCC>\n")
  set_source_files_properties(${_qrc} PROPERTIES SKIP_AUTORCC ON)
  qt5_add_resources(_sources ${_qrc})
  set_source_files_properties(${_sources} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()
