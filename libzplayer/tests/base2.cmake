# Tests of the engine utilities, frame decryption, frame dumps and the
# fisheye pieces of the engine base.
orv_add_gtest(zplayer_base2_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_text_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base2_picture_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_picture_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base2_crypto_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_crypto_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

orv_add_gtest(zplayer_base2_dump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_dump_test.cpp
  LIBS zplayer_base
  LABELS zplayer)

# The toolkit's output size goes through libzfisheye in the program's own
# folder: one program beside a stand-in library, one in a folder without any.
add_library(zplayer_base2_fakezfisheye SHARED ${CMAKE_CURRENT_LIST_DIR}/base2_fakezfisheye.cpp)
target_include_directories(zplayer_base2_fakezfisheye PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(zplayer_base2_fakezfisheye PRIVATE zcom zfisheye_api)
set_target_properties(zplayer_base2_fakezfisheye PROPERTIES
  OUTPUT_NAME zfisheye
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/base2fisheye)

orv_add_gtest(zplayer_base2_fisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_fisheye_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
set_target_properties(zplayer_base2_fisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/base2fisheye)
add_dependencies(zplayer_base2_fisheye_test zplayer_base2_fakezfisheye)

orv_add_gtest(zplayer_base2_nofisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base2_fisheye_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
target_compile_definitions(zplayer_base2_nofisheye_test PRIVATE EB2_NO_FISHEYE_LIBRARY)
set_target_properties(zplayer_base2_nofisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/base2nofisheye)
