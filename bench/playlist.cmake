# playlist_bench: filling the playlist against ffmpegthumbnailer (included from bench/CMakeLists.txt).
if(TARGET PlayerCore)
  add_executable(playlist_bench ${CMAKE_CURRENT_LIST_DIR}/playlist_bench.cpp)
  target_link_libraries(playlist_bench PRIVATE PlayerCore LanguageTables Qt5::Widgets)
endif()
