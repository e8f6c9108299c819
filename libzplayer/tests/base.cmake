# Tests of the engine base (framework, configuration, logging, threads,
# I/O services, media service, utilities).
orv_add_gtest(zplayer_base_framework_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_framework_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base_logging_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_logging_test.cpp
  LIBS zplayer_base
  LABELS zplayer
  TIMEOUT 60)
