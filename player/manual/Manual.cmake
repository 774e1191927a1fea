# The user manual of the player, written as HTML in English and Simplified Chinese and turned into the
# two PDFs the Help command opens, beside the player. Included from player/CMakeLists.txt.
add_executable(ostrana_mkmanual ${CMAKE_CURRENT_LIST_DIR}/mkmanual.cpp)
target_link_libraries(ostrana_mkmanual PRIVATE Qt5::Gui)
set_target_properties(ostrana_mkmanual PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tool)

set(_manual_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
if(NOT _manual_dir)
  set(_manual_dir ${CMAKE_BINARY_DIR}/bin)
endif()
set(_manuals)
foreach(lang EN CN)
  string(TOLOWER ${lang} _l)
  set(_pdf "${_manual_dir}/Ostrana Player V7.2.0_${lang}.pdf")
  add_custom_command(
    OUTPUT ${_pdf}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:ostrana_mkmanual> ${CMAKE_CURRENT_LIST_DIR}/manual_${_l}.html ${_pdf}
    DEPENDS ostrana_mkmanual ${CMAKE_CURRENT_LIST_DIR}/manual_${_l}.html
    COMMENT "Writing the player's manual (${lang})"
    VERBATIM)
  list(APPEND _manuals ${_pdf})
endforeach()
add_custom_target(PlayerManual ALL DEPENDS ${_manuals})
