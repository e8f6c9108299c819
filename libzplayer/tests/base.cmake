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

# Engine utilities (text, pictures), frame decryption, the log texts of the
# stream records and the fisheye pieces of the engine base.
orv_add_gtest(zplayer_base_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_text_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base_picture_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_picture_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base_framedecrypt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_framedecrypt_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base_streamdump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_streamdump_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

# The toolkit's output size goes through libzfisheye in the program's own
# folder: one program beside a stand-in library, one in a folder without any.
add_library(zplayer_base_fakezfisheye SHARED ${CMAKE_CURRENT_LIST_DIR}/base_fakezfisheye.cpp)
target_include_directories(zplayer_base_fakezfisheye PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(zplayer_base_fakezfisheye PRIVATE zcom zfisheye_api)
set_target_properties(zplayer_base_fakezfisheye PROPERTIES
  OUTPUT_NAME zfisheye
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/basefisheye)

orv_add_gtest(zplayer_base_fisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_fisheye_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
set_target_properties(zplayer_base_fisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/basefisheye)
add_dependencies(zplayer_base_fisheye_test zplayer_base_fakezfisheye)

orv_add_gtest(zplayer_base_fisheye_nolibrary_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_fisheye_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
target_compile_definitions(zplayer_base_fisheye_nolibrary_test PRIVATE FISHEYE_TEST_WITHOUT_LIBRARY)
set_target_properties(zplayer_base_fisheye_nolibrary_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/basefisheyenolibrary)

# Managed-thread handles used from several threads at once (meant to be run
# under ThreadSanitizer as well).
orv_add_gtest(zplayer_base_threadhandles_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_threadhandles_test.cpp
  LIBS zplayer_base
  LABELS zplayer threaded
  TIMEOUT 60)
