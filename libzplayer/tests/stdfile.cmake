# The standard-file player on media files made with the ffmpeg program. Its
# decoder threads make the program part of the ThreadSanitizer set.
orv_add_gtest(stdfile_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stdfile_player_test.cpp
  LIBS zplayer_base zplayer_player zplayer_stdfile
  LABELS libzplayer stdfile threaded
  TIMEOUT 300)
target_include_directories(stdfile_player_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The recording-file player on ".ovx" files written by the simulator.
orv_add_gtest(zfile_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zfile_player_test.cpp
  LIBS zplayer_base zplayer_player zplayer_stdfile zplayer_players
  LABELS libzplayer stdfile threaded
  TIMEOUT 300)
target_include_directories(zfile_player_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Both file players through the shared library, as a host uses them.
orv_add_gtest(fileplayers_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileplayers_dlopen_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS libzplayer stdfile threaded
  TIMEOUT 180)
target_include_directories(fileplayers_dlopen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/../include ${CMAKE_CURRENT_SOURCE_DIR}/.. ${CMAKE_CURRENT_SOURCE_DIR}/../player)
add_dependencies(fileplayers_dlopen_test zplayer)
# Its RTSP case runs the simulator's camera under the system interpreter.
target_compile_definitions(fileplayers_dlopen_test PRIVATE
  ORV_TEST_SYSTEM_PYTHON3="${ORV_SYSTEM_PYTHON3}"
  ORV_TEST_SIMULATOR_DIR="${PROJECT_SOURCE_DIR}/simulator"
  ORV_TEST_MEDIA_CACHE="${PROJECT_BINARY_DIR}/simulator/media-cache")
