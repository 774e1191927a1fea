# Helpers shared by every component's CMakeLists.txt.

function(ostrana_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# A clean clone has no timings of an earlier run, and CTest would start the suites in the order they
# were added: the slowest ones then ran last, alone on one core while the other idled. Their rough
# length in seconds (AddressSanitizer build, two cores) has them start first.
set(OSTRANA_SUITE_COSTS
  tst_clipwright 500 tst_publish_file 200 tst_vidarun 150 tst_mainwindow_open 90 tst_jointra_merge 90
  tst_vidrexact 90 tst_torreclient 80 tst_input_fuzz_replay 70 tst_mainwindow_windowmodes 70
  tst_publish_stream 65 tst_vidrmedia 60 tst_orbiscope 60 tst_mainwindow_capture 60 tst_snippra 55
  tst_syncplay 55 tst_publish_rtsp 55 tst_publish_desktop 45 tst_mediaprobe 40)

# ostrana_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [TIMEOUT s] [TSAN_FUNCTIONS f g:row ...])
# One QtTest executable per component, run offscreen under CTest, with the shared test support
# (tests/common). TSAN_FUNCTIONS: under ThreadSanitizer only these functions (or function:row) run,
# for a window suite whose other functions start no thread of ours and cost minutes there.
function(ostrana_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;TSAN_FUNCTIONS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ostrana_testsupport ${T_LIBS})
  if(OSTRANA_TSAN AND T_TSAN_FUNCTIONS)
    add_test(NAME ${name} COMMAND ${name} ${T_TSAN_FUNCTIONS})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(OSTRANA_TSAN)
    # Our code runs several times slower under ThreadSanitizer; the real-time streams do not.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  # QtTest's own watchdog (300 s) can fire on the suite's total time rather than one function's, when
  # functions follow each other quickly; the limit given here is the one that holds.
  math(EXPR _qtest_ms "${T_TIMEOUT} * 1000")
  list(FIND OSTRANA_SUITE_COSTS ${name} _at)
  if(_at GREATER_EQUAL 0)
    math(EXPR _at "${_at} + 1")
    list(GET OSTRANA_SUITE_COSTS ${_at} _cost)
    set_tests_properties(${name} PROPERTIES COST ${_cost})
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${_qtest_ms};OSTRANA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;OSTRANA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# ostrana_add_pictures(OUTVAR RESOURCE SVG_DIR [PREFIX root])
# Draws every SVG under SVG_DIR into a PNG at build time with the picture tool (ostrana_svg2png, built by
# the player's folder) and compiles them in as the resource RESOURCE (":/<root>/<sub-folders>/<name>.png",
# root "Resources" unless PREFIX gives another); the generated sources land in OUTVAR. A program
# registers RESOURCE with Q_INIT_RESOURCE when it links them from a static library.
function(ostrana_add_pictures outvar resource svg_dir)
  cmake_parse_arguments(P "" "PREFIX" "" ${ARGN})
  if(NOT P_PREFIX)
    set(P_PREFIX Resources)
  endif()
  file(GLOB_RECURSE _svgs CONFIGURE_DEPENDS ${svg_dir}/*.svg)
  list(SORT _svgs)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  file(MAKE_DIRECTORY ${_dir})
  set(_subs)
  set(_qrc_files "")
  foreach(svg IN LISTS _svgs)
    file(RELATIVE_PATH _rel ${svg_dir} ${svg})
    get_filename_component(_sub "${_rel}" DIRECTORY)
    get_filename_component(_name ${svg} NAME_WE)
    if(_sub STREQUAL "")
      set(_sub ".")
      set(_alias "${_name}.png")
    else()
      set(_alias "${_sub}/${_name}.png")
    endif()
    string(MAKE_C_IDENTIFIER "sub_${_sub}" _key)
    if(NOT DEFINED _pngs_${_key})
      list(APPEND _subs ${_sub})
    endif()
    list(APPEND _pngs_${_key} "${_dir}/${_alias}")
    list(APPEND _svgs_${_key} ${svg})
    string(APPEND _qrc_files "    <file alias=\"${P_PREFIX}/${_alias}\">${_alias}</file>\n")
  endforeach()
  # One run per folder draws its pictures; sanitizer builds must not fail the build on the tool's
  # exit-time leaks.
  set(_pngs)
  foreach(_sub IN LISTS _subs)
    string(MAKE_C_IDENTIFIER "sub_${_sub}" _key)
    file(MAKE_DIRECTORY ${_dir}/${_sub})
    add_custom_command(
      OUTPUT ${_pngs_${_key}}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:ostrana_svg2png> ${_dir}/${_sub} ${_svgs_${_key}}
      DEPENDS ostrana_svg2png ${_svgs_${_key}}
      COMMENT "Drawing the pictures of ${resource} (${_sub})"
      VERBATIM)
    list(APPEND _pngs ${_pngs_${_key}})
  endforeach()
  set(_qrc ${_dir}/${resource}.qrc)
  file(CONFIGURE OUTPUT ${_qrc} CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${_qrc_files}  </qresource>\n</RCC>\n")
  set_source_files_properties(${_qrc} PROPERTIES SKIP_AUTORCC ON)
  qt5_add_resources(_sources ${_qrc})
  set_source_files_properties(${_sources} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  set(${outvar} ${_sources} PARENT_SCOPE)
endfunction()

# ostrana_add_fuzzers(ENTRY main.cpp SOURCES ... [INCLUDES ...] [DEFINES ...] [LIBS ...] CORPUS dir
#                     [FIXTURE name] [SEEDS dir] [DEPENDS target] PREFIX fuzz_x_ TARGETS name:Function ...)
# libFuzzer executables (clang builds) that CTest runs for OSTRANA_FUZZ_SECONDS under the label
# "fuzz", each on CORPUS/<name> (made by the FIXTURE test, when given), reading SEEDS/<name> too and
# leaving what it finds in CORPUS/<name> only. The parsers' sources are compiled once,
# with the coverage hooks, and shared by every target; each executable adds only its ENTRY, built
# with FUZZ_TARGET naming its function, and the set-up they share (FuzzInit.cpp).
function(ostrana_add_fuzzers)
  cmake_parse_arguments(F "" "ENTRY;CORPUS;FIXTURE;SEEDS;DEPENDS;PREFIX" "SOURCES;INCLUDES;DEFINES;LIBS;TARGETS" ${ARGN})
  set(_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  string(REGEX REPLACE "_$" "" _objects ${F_PREFIX})
  set(_objects ${_objects}_objects)
  add_library(${_objects} OBJECT ${F_SOURCES})
  set_target_properties(${_objects} PROPERTIES AUTOMOC OFF)
  target_include_directories(${_objects} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${_objects} PRIVATE ${F_DEFINES})
  target_compile_options(${_objects} PRIVATE -fsanitize=fuzzer-no-link ${_flags})
  target_link_libraries(${_objects} PRIVATE ${F_LIBS})
  foreach(_t IN LISTS F_TARGETS)
    string(REPLACE ":" ";" _pair ${_t})
    list(GET _pair 0 _name)
    list(GET _pair 1 _fn)
    set(_exe ${F_PREFIX}${_name})
    add_executable(${_exe} ${F_ENTRY} ${CMAKE_SOURCE_DIR}/tests/mediakit/fuzz/FuzzInit.cpp $<TARGET_OBJECTS:${_objects}>)
    set_target_properties(${_exe} PROPERTIES AUTOMOC OFF)
    target_include_directories(${_exe} PRIVATE ${F_INCLUDES})
    target_compile_definitions(${_exe} PRIVATE FUZZ_TARGET=${_fn} ${F_DEFINES})
    target_compile_options(${_exe} PRIVATE -fsanitize=fuzzer ${_flags})
    target_link_options(${_exe} PRIVATE -fsanitize=fuzzer ${_flags})
    target_link_libraries(${_exe} PRIVATE ${F_LIBS})
    if(F_DEPENDS)
      # The corpus comes from the replay test, which the fuzz build would not make otherwise.
      add_dependencies(${_exe} ${F_DEPENDS})
    endif()
    set(_dirs ${F_CORPUS}/${_name})
    if(F_SEEDS)
      file(MAKE_DIRECTORY ${F_CORPUS}/${_name})
      list(APPEND _dirs ${F_SEEDS}/${_name})
    endif()
    add_test(NAME ${_exe}
      COMMAND ${_exe} -max_total_time=${OSTRANA_FUZZ_SECONDS} -rss_limit_mb=1024 -max_len=65536 ${_dirs})
    set_tests_properties(${_exe} PROPERTIES LABELS "fuzz" TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    if(F_FIXTURE)
      set_tests_properties(${_exe} PROPERTIES FIXTURES_REQUIRED ${F_FIXTURE})
    endif()
  endforeach()
endfunction()

# ostrana_add_fuzz_suite(NAME SOURCES a.cpp ... REPLAY tst.cpp [TIMEOUT s] ENTRY main.cpp PREFIX fuzz_x_
#                        PARSERS lib ... [INCLUDES ...] [DEFINES ...] [LIBS ...] TARGETS name:Function ...)
# The fuzz targets of one area, in every build: the library NAME_fuzz_targets (SOURCES, linking the
# PARSERS libraries and LIBS) and the suite tst_NAME_fuzz_replay, which replays each target on its
# seeds and on mutations of them, under the label "fuzz". Clang builds add the test NAME_fuzz_seeds,
# which writes the seeds out as the corpus, and the libFuzzer executables PREFIX<name> that start
# from it (ostrana_add_fuzzers). Those compile the PARSERS' sources themselves, so the parsers carry
# the coverage hooks; DEFINES are what those sources are built with. The replay writes its corpus in
# every build; a clang build given OSTRANA_FUZZ_CORPUS_FROM (another build folder whose tests have
# run) starts from that folder's corpus instead, and builds and runs no replay of its own.
function(ostrana_add_fuzz_suite name)
  cmake_parse_arguments(S "" "REPLAY;TIMEOUT;ENTRY;PREFIX" "SOURCES;PARSERS;INCLUDES;DEFINES;LIBS;TARGETS" ${ARGN})
  set(_includes ${CMAKE_SOURCE_DIR}/tests/common ${S_INCLUDES})
  add_library(${name}_fuzz_targets STATIC ${S_SOURCES})
  set_target_properties(${name}_fuzz_targets PROPERTIES AUTOMOC OFF)
  target_include_directories(${name}_fuzz_targets PUBLIC ${_includes})
  target_link_libraries(${name}_fuzz_targets PUBLIC ${S_PARSERS} ${S_LIBS})
  set(_replay tst_${name}_fuzz_replay)
  ostrana_add_test(${_replay} SOURCES ${S_REPLAY} LIBS ${name}_fuzz_targets TIMEOUT ${S_TIMEOUT})
  set_tests_properties(${_replay} PROPERTIES LABELS "fuzz")
  set(_corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
  set_property(TEST ${_replay} APPEND PROPERTY ENVIRONMENT "OSTRANA_FUZZ_SEEDS=${_corpus}")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT DEFINED OSTRANA_FUZZ_SECONDS)
    set(OSTRANA_FUZZ_SECONDS 20 CACHE STRING "Seconds each libFuzzer target runs under CTest")
  endif()
  set(_sources ${S_SOURCES})
  foreach(_lib IN LISTS S_PARSERS)
    get_target_property(_lib_sources ${_lib} SOURCES)
    get_target_property(_lib_dir ${_lib} SOURCE_DIR)
    list(TRANSFORM _lib_sources PREPEND ${_lib_dir}/)
    list(APPEND _sources ${_lib_sources})
    list(APPEND _includes ${_lib_dir})
  endforeach()
  if(OSTRANA_FUZZ_CORPUS_FROM)
    file(RELATIVE_PATH _rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(_given ${OSTRANA_FUZZ_CORPUS_FROM}/${_rel}/fuzz-corpus)
  endif()
  if(OSTRANA_FUZZ_CORPUS_FROM AND EXISTS ${_given})
    ostrana_add_fuzzers(PREFIX ${S_PREFIX} ENTRY ${S_ENTRY} SOURCES ${_sources} INCLUDES ${_includes}
      DEFINES ${S_DEFINES} LIBS ${S_LIBS} CORPUS ${_corpus} SEEDS ${_given} TARGETS ${S_TARGETS})
    return()
  endif()
  add_test(NAME ${name}_fuzz_seeds COMMAND ${_replay})
  set_tests_properties(${name}_fuzz_seeds PROPERTIES LABELS "fuzz" FIXTURES_SETUP ${name}_fuzz_corpus
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTRANA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;OSTRANA_FUZZ_SEEDS=${_corpus}")
  ostrana_add_fuzzers(PREFIX ${S_PREFIX} ENTRY ${S_ENTRY} SOURCES ${_sources} INCLUDES ${_includes}
    DEFINES ${S_DEFINES} LIBS ${S_LIBS} CORPUS ${_corpus} FIXTURE ${name}_fuzz_corpus DEPENDS ${_replay}
    TARGETS ${S_TARGETS})
endfunction()
