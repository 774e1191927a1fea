# The player's pictures: SVG sources under svg/, drawn into PNGs at build time by a small Qt tool and
# compiled into PlayerCore as the resource "PlayerPictures" (":/Resources/<name>.png").
# Included from player/CMakeLists.txt; defines PLAYER_PICTURES_SOURCES.
find_package(Qt5 5.15 REQUIRED COMPONENTS Svg)

add_executable(ostrana_svg2png ${CMAKE_CURRENT_LIST_DIR}/tool/svg2png.cpp)
target_link_libraries(ostrana_svg2png PRIVATE Qt5::Gui Qt5::Svg)
# A build tool, not a deliverable: keep it out of build/bin.
set_target_properties(ostrana_svg2png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tool)

file(GLOB _player_svgs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/svg/*.svg)
list(SORT _player_svgs)
set(_pictures_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${_pictures_dir})

set(_pngs)
set(_qrc_files "")
foreach(svg IN LISTS _player_svgs)
  get_filename_component(_name ${svg} NAME_WE)
  list(APPEND _pngs "${_pictures_dir}/${_name}.png")
  string(APPEND _qrc_files "    <file alias=\"Resources/${_name}.png\">${_name}.png</file>\n")
endforeach()

# One run draws every picture; sanitizer builds must not fail the build on the tool's exit-time leaks.
add_custom_command(
  OUTPUT ${_pngs}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:ostrana_svg2png> ${_pictures_dir} ${_player_svgs}
  DEPENDS ostrana_svg2png ${_player_svgs}
  COMMENT "Drawing the player's pictures"
  VERBATIM)

set(_qrc ${_pictures_dir}/PlayerPictures.qrc)
file(CONFIGURE OUTPUT ${_qrc} CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${_qrc_files}  </qresource>\n</RCC>\n")
set_source_files_properties(${_qrc} PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(PLAYER_PICTURES_SOURCES ${_qrc})
set_source_files_properties(${PLAYER_PICTURES_SOURCES} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
