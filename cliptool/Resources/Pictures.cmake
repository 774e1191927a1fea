# Snippra's pictures: SVG sources under svg/ (drawn by draw_pictures.py), compiled in as the resource
# "SnippraPictures" (":/Resources/<name>.png"). Defines SNIPPRA_PICTURES_SOURCES.
ostrana_add_pictures(SNIPPRA_PICTURES_SOURCES SnippraPictures ${CMAKE_CURRENT_LIST_DIR}/svg)
