# Playback protocol client: request texts and the engine's log texts.
orv_add_gtest(playbackclient_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_requests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_texts_test.cpp
  LIBS zplayer_base
  LABELS zplayer)
target_include_directories(playbackclient_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Session requests against the simulator's playback CGI (loopback only);
# it listens on the local playback daemon's fixed port 127.0.0.1:10217, which
# every program using that port locks.
orv_add_gtest(playbackclient_session_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_session_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/playbackclient_playbacksession_test.cpp
  LIBS zplayer_base orv_simfixture
  LABELS libzplayer simulator threaded
  RESOURCE_LOCK zplayd_10217
  TIMEOUT 120)
target_include_directories(playbackclient_session_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
