# Jointra's pictures: SVG sources under svg/ (drawn by draw_pictures.py), compiled into JointraCore as the
# resource "JointraPictures" (":/Resources/<name>.png"). Defines JOINTRA_PICTURES_SOURCES.
ostrana_add_pictures(JOINTRA_PICTURES_SOURCES JointraPictures ${CMAKE_CURRENT_LIST_DIR}/svg)
