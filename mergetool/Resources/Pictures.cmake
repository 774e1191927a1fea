# Jointra's pictures: SVG sources under svg/, drawn into PNGs at build time by the player's picture tool
# and compiled into JointraCore as the resource "JointraPictures" (":/Resources/<name>.png").
# Included from mergetool/CMakeLists.txt; defines JOINTRA_PICTURES_SOURCES.
file(GLOB _jointra_svgs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/svg/*.svg)
list(SORT _jointra_svgs)
set(_jointra_pictures_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${_jointra_pictures_dir})

set(_jointra_pngs)
set(_jointra_qrc_files "")
foreach(svg IN LISTS _jointra_svgs)
  get_filename_component(_name ${svg} NAME_WE)
  list(APPEND _jointra_pngs "${_jointra_pictures_dir}/${_name}.png")
  string(APPEND _jointra_qrc_files "    <file alias=\"Resources/${_name}.png\">${_name}.png</file>\n")
endforeach()

add_custom_command(
  OUTPUT ${_jointra_pngs}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:ostrana_svg2png> ${_jointra_pictures_dir} ${_jointra_svgs}
  DEPENDS ostrana_svg2png ${_jointra_svgs}
  COMMENT "Drawing Jointra's pictures"
  VERBATIM)

set(_jointra_qrc ${_jointra_pictures_dir}/JointraPictures.qrc)
file(CONFIGURE OUTPUT ${_jointra_qrc}
     CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${_jointra_qrc_files}  </qresource>\n</RCC>\n")
set_source_files_properties(${_jointra_qrc} PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(JOINTRA_PICTURES_SOURCES ${_jointra_qrc})
set_source_files_properties(${JOINTRA_PICTURES_SOURCES} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
