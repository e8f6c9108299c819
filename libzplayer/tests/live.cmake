# Live streaming of libzplayer: wire format, connections, the reconnecting
# source and the live players, against the recording-server simulator.
# The simulator folder is added after libzplayer; its fixture target
# (orv_simfixture) is resolved when the build is generated.
orv_add_gtest(live_format_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_format_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live orv_simfixture
  LABELS libzplayer live
  TIMEOUT 60)

foreach(_t live_connection_test live_source_test live_player_test)
  orv_add_gtest(${_t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_t}.cpp
    LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live orv_simfixture
    LABELS libzplayer live simulator threaded
    ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
    TIMEOUT 300)
endforeach()

foreach(_t live_format_test live_connection_test live_source_test live_player_test)
  target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()

# The live players with the transcoding path wired in, against the
# simulator's live stream and its transcoding peer.
orv_add_gtest(live_transcode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_transcode_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_livecache orv_simfixture
  LABELS libzplayer live livecache transcode simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 240)
target_include_directories(live_transcode_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Both live players on streams with B-frames: picture times, the first key
# frame's drain, the decoder flush at a reconnect, undecodable camera codes.
orv_add_gtest(live_bframes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_bframes_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode zplayer_live zplayer_livecache orv_simfixture
  LABELS libzplayer live livecache simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(live_bframes_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
