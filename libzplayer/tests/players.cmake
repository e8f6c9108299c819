# Player side of libzplayer: source records, frames, samples, decoding and the
# player objects. The units link the engine's objects directly to reach its
# internals; player_dlopen_test loads the shared library like a host.
orv_add_gtest(player_units_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/player_records_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_samples_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_decode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_mediaplayer_test.cpp
  LIBS zplayer_base zplayer_player
  LABELS libzplayer threaded
  TIMEOUT 300)
target_include_directories(player_units_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(player_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_dlopen_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS libzplayer threaded
  TIMEOUT 120)
target_include_directories(player_dlopen_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
add_dependencies(player_dlopen_test zplayer)

# A live camera of the simulator played through the loaded library to a
# host-shaped sink, and a host calling the player back from a status report.
orv_add_gtest(player_live_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_live_dlopen_test.cpp
  LIBS zcom orv_simfixture ${CMAKE_DL_LIBS}
  LABELS libzplayer simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(player_live_dlopen_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
add_dependencies(player_live_dlopen_test zplayer)

# The first-generation GOP and failover stream players: their records and
# values, and frame transcoding against the simulator's transcoding peer
# (the demo scenario's recordings).
orv_add_gtest(players_gop_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/players_gopplayer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/players_goptranscode_test.cpp
  LIBS zplayer_base zplayer_player zplayer_session zplayer_playback zplayer_transcode zplayer_gopplayers orv_simfixture
  LABELS libzplayer simulator threaded
  ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
  TIMEOUT 300)
target_include_directories(players_gop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The values of every stream player with ids of its own, through their public
# SetValue and GetValue: right size, no bytes, too short, unknown id.
orv_add_gtest(stream_player_values_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_player_values_test.cpp
  LIBS zplayer_base zplayer_player zplayer_session zplayer_playback zplayer_transcode zplayer_gopplayers
    zplayer_live zplayer_livecache zplayer_rtsp zplayer_stdfile zplayer_players
  LABELS libzplayer threaded
  TIMEOUT 120)
target_include_directories(stream_player_values_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
