# Flumino's pictures: SVG sources under svg/ (drawn by draw_pictures.py), compiled into FluminoCore as the
# resource "FluminoPictures" (":/Resources/<name>.png"). Defines FLUMINO_PICTURES_SOURCES.
ostrana_add_pictures(FLUMINO_PICTURES_SOURCES FluminoPictures ${CMAKE_CURRENT_LIST_DIR}/svg)
