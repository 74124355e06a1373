# kq_add_library(NAME SOURCES ... [LIBS ...])
#   A static library of one src/ folder. Its folder's parent (src/) is the include root, so
#   headers are included as "protocol/TCRC.h".
function(kq_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kq_common_cfg ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# kq_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [WIDGETS])
#   One GoogleTest executable, its cases registered with CTest one by one. Its main makes a
#   QCoreApplication first (tests/support/TestMain.cpp), or a QApplication with WIDGETS
#   (tests/support/WidgetTestMain.cpp; the offscreen platform unless the test sets another);
#   the environment points at the built programs (KQ_BIN_DIR) and the fixture files
#   (KQ_FIXTURES).
function(kq_add_test name)
  cmake_parse_arguments(ARG "WIDGETS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    set(test_main kq_test_widgets_main)
  else()
    set(test_main kq_test_main)
  endif()
  target_link_libraries(${name} PRIVATE kq_common_cfg ${test_main} GTest::gtest GTest::gmock
    ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KQ_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;KQ_LOG_DIR=${CMAKE_BINARY_DIR}/test-logs;KQ_DATA_DIR=${CMAKE_BINARY_DIR}/test-data")
endfunction()

# kq_add_e2e_test(NAME SCRIPT [TIMEOUT seconds] [SCREEN WxHxD] [LABELS ...] [BOTH_LANGUAGES])
#   An end-to-end test: the python SCRIPT drives the real programs through AT-SPI
#   (tests/support/kqatspi.py), run by tests/support/run_e2e.sh in a private network namespace
#   on its own X server and D-Bus session. Skipped (status 77) where that cannot be made.
#   The windows speak Chinese (KQ_E2E_LANG=zh, given to the programs as --lang zh);
#   BOTH_LANGUAGES adds NAME_en, the same script against the English interface.
function(kq_add_e2e_test name script)
  cmake_parse_arguments(ARG "BOTH_LANGUAGES" "TIMEOUT;SCREEN" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1280x1024x24)
  endif()
  set(languages zh)
  if(ARG_BOTH_LANGUAGES)
    list(APPEND languages en)
  endif()
  foreach(language IN LISTS languages)
    set(test ${name})
    if(NOT language STREQUAL "zh")
      set(test ${name}_${language})
    endif()
    add_test(NAME ${test}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_e2e.sh ${script})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77
      LABELS "e2e;${ARG_LABELS}"
      ENVIRONMENT "KQ_E2E_LANG=${language};KQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KQ_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;KQ_LOG_DIR=${CMAKE_BINARY_DIR}/test-logs;KQ_DATA_DIR=${CMAKE_BINARY_DIR}/test-data;KQ_E2E_SCREEN=${ARG_SCREEN}")
  endforeach()
endfunction()

# kq_c_abi_library(TARGET MAP <file> [VERSION <x.y.z>] [SOVERSION <n>] [UNVERSIONED])
#   Makes a shared library a C library for programs outside the build: only the symbols that
#   the version script <file> (relative to the calling folder) names are exported, everything
#   else is hidden (visibility presets and hidden inlines), an undefined symbol fails the link,
#   and the file carries VERSION (default 1.0.0) with SOVERSION (default 1) for its soname.
#   UNVERSIONED: a plain lib<name>.so without version links, for libraries that programs load
#   by a fixed file name. Editing the version script relinks the library.
function(kq_c_abi_library target)
  cmake_parse_arguments(ARG "UNVERSIONED" "MAP;VERSION;SOVERSION" "" ${ARGN})
  if(NOT ARG_MAP)
    message(FATAL_ERROR "kq_c_abi_library(${target}): MAP <version script> is required")
  endif()
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_MAP})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map})
  if(NOT ARG_UNVERSIONED)
    if(NOT ARG_VERSION)
      set(ARG_VERSION 1.0.0)
    endif()
    if(NOT ARG_SOVERSION)
      set(ARG_SOVERSION 1)
    endif()
    set_target_properties(${target} PROPERTIES VERSION ${ARG_VERSION} SOVERSION ${ARG_SOVERSION})
  endif()
endfunction()

# kq_add_translations(PROGRAM FOLDERS <src folders...> [FILES <src files...>])
#   The program's English translation: src/i18n/<PROGRAM>_en.ts (the sources' texts are the
#   Chinese interface) is compiled to <build>/translations/<PROGRAM>_en.qm, the one folder of
#   every .qm of the build (TLanguage looks there, beside bin/). lupdate reads the .cpp, .h and
#   .ui files of the FOLDERS and the FILES (relative to src/: texts of a plain C++ library the
#   program shows, marked with QT_TRANSLATE_NOOP); `ninja <PROGRAM>_lupdate` updates the .ts.
#   The list of those sources is written to <build>/i18n/<PROGRAM>_sources.lst for the check
#   that every text is translated (tests/i18n).
function(kq_add_translations program)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES" ${ARGN})
  set(sources)
  foreach(file IN LISTS ARG_FILES)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${file})
  endforeach()
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
      ${PROJECT_SOURCE_DIR}/src/${folder}/*.h ${PROJECT_SOURCE_DIR}/src/${folder}/*.ui)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(ts ${PROJECT_SOURCE_DIR}/src/i18n/${program}_en.ts)
  set_source_files_properties(${ts} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/translations)
  qt_add_translations(${program} TS_FILES ${ts} SOURCES ${sources}
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/src
    LUPDATE_OPTIONS -source-language zh_CN -target-language en -locations none -no-obsolete
    QM_FILES_OUTPUT_VARIABLE qm_files)
  list(JOIN sources "\n" listed)
  file(WRITE ${CMAKE_BINARY_DIR}/i18n/${program}_sources.lst "${listed}\n")
  set_property(GLOBAL APPEND PROPERTY KQ_TRANSLATED_PROGRAMS ${program})
endfunction()
