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

orv_add_gtest(zplayer_base_runtime_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_runtime_test.cpp
  LIBS zplayer_base
  LABELS zplayer
  TIMEOUT 90)
add_dependencies(zplayer_base_runtime_test zfisheye)

orv_add_gtest(zplayer_base_nofisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_nofisheye_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
# A folder of its own, where no libzfisheye.so lies beside the program.
set_target_properties(zplayer_base_nofisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/nofisheye)

orv_add_gtest(zplayer_base_service_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_service_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS zplayer)
target_include_directories(zplayer_base_service_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
add_dependencies(zplayer_base_service_test zplayer zfisheye)
