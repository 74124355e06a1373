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

# kq_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
#   One GoogleTest executable, its cases registered with CTest one by one. Its main makes a
#   QCoreApplication first (tests/support/TestMain.cpp); the environment points at the built
#   programs (KQ_BIN_DIR) and the fixture files (KQ_FIXTURES).
function(kq_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kq_common_cfg kq_test_main GTest::gtest GTest::gmock
    ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KQ_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KQ_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;KQ_LOG_DIR=${CMAKE_BINARY_DIR}/test-logs")
endfunction()
