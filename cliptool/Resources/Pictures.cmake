# Snippra's pictures: SVG sources under svg/ (drawn by draw_pictures.py), turned into PNGs at build time
# by the player's picture tool and compiled in as ":/Resources/<name>.png". Defines SNIPPRA_PICTURES_SOURCES.
file(GLOB _snippra_svgs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/svg/*.svg)
list(SORT _snippra_svgs)
set(_snippra_pictures_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${_snippra_pictures_dir})
set(_snippra_pngs)
set(_snippra_qrc_files "")
foreach(svg IN LISTS _snippra_svgs)
  get_filename_component(_name ${svg} NAME_WE)
  list(APPEND _snippra_pngs "${_snippra_pictures_dir}/${_name}.png")
  string(APPEND _snippra_qrc_files "    <file alias=\"Resources/${_name}.png\">${_name}.png</file>\n")
endforeach()
add_custom_command(
  OUTPUT ${_snippra_pngs}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:ostrana_svg2png> ${_snippra_pictures_dir} ${_snippra_svgs}
  DEPENDS ostrana_svg2png ${_snippra_svgs}
  COMMENT "Drawing Snippra's pictures"
  VERBATIM)
set(_snippra_qrc ${_snippra_pictures_dir}/SnippraPictures.qrc)
file(CONFIGURE OUTPUT ${_snippra_qrc} CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${_snippra_qrc_files}  </qresource>\n</RCC>\n")
set_source_files_properties(${_snippra_qrc} PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(SNIPPRA_PICTURES_SOURCES ${_snippra_qrc})
set_source_files_properties(${SNIPPRA_PICTURES_SOURCES} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
