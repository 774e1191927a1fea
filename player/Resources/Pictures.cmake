# The player's pictures: SVG sources under svg/, drawn into PNGs at build time by a small Qt tool and
# compiled into PlayerCore as the resource "PlayerPictures" (":/Resources/<name>.png").
# Included from player/CMakeLists.txt; defines PLAYER_PICTURES_SOURCES.
find_package(Qt5 5.15 REQUIRED COMPONENTS Svg)

add_executable(ostrana_svg2png ${CMAKE_CURRENT_LIST_DIR}/tool/svg2png.cpp)
target_link_libraries(ostrana_svg2png PRIVATE Qt5::Gui Qt5::Svg)
# A build tool, not a deliverable: keep it out of build/bin.
set_target_properties(ostrana_svg2png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tool)

ostrana_add_pictures(PLAYER_PICTURES_SOURCES PlayerPictures ${CMAKE_CURRENT_LIST_DIR}/svg)
