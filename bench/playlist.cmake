# playlist_bench: filling the playlist against libffmpegthumbnailer in-process and against the
# ffmpegthumbnailer tool launched per file (included from bench/CMakeLists.txt). The library is a reference
# of the bench only: without it the bench builds and prints "-" for that ratio.
if(TARGET PlayerCore)
  add_executable(playlist_bench ${CMAKE_CURRENT_LIST_DIR}/playlist_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchProcess.h)
  target_link_libraries(playlist_bench PRIVATE PlayerCore LanguageTables Qt5::Widgets)
  pkg_check_modules(FFTHUMBNAILER IMPORTED_TARGET libffmpegthumbnailer)
  if(FFTHUMBNAILER_FOUND)
    target_link_libraries(playlist_bench PRIVATE PkgConfig::FFTHUMBNAILER)
    target_compile_definitions(playlist_bench PRIVATE OSTRANA_HAVE_FFTHUMBNAILER)
  else()
    message(STATUS "libffmpegthumbnailer not found: playlist_bench prints no in-process reference")
  endif()
endif()
