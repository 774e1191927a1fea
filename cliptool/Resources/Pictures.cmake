# Snippra's pictures: SVG sources under svg/ (drawn by draw_pictures.py), turned into PNGs at build time
# by the player's picture tool and compiled in as ":/Resources/<name>.png". Defines SNIPPRA_PICTURES_SOURCES.
ostrana_svg_pictures(SNIPPRA_PICTURES_SOURCES SnippraPictures ${CMAKE_CURRENT_LIST_DIR}/svg Snippra)
