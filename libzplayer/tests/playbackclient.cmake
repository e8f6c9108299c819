# Playback protocol client: request texts and the engine's log texts.
orv_add_gtest(playbackclient_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_requests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_texts_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
target_include_directories(playbackclient_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
