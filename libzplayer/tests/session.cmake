# Engine server sessions: request texts and reply readers, the timed and CGI
# requests against loopback peers, and both session objects against the
# server simulator (plain and TLS).
orv_add_gtest(session_units_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/session_requests_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_http_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_mediaserver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/session_center_test.cpp
  LIBS zplayer_base zplayer_player zplayer_session orv_simfixture
  LABELS libzplayer threaded
  TIMEOUT 300)
target_include_directories(session_units_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
