# Playback streaming: GOP entries and queues, the exporters' GOP buffer and
# the worker-thread templates.
orv_add_gtest(playback_gop_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/playback_gop_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session
  LABELS libzplayer)
target_include_directories(playback_gop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(playback_queue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_queue_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session
  LABELS libzplayer)
target_include_directories(playback_queue_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(playback_worker_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_worker_test.cpp
  LIBS zplayer_base
  LABELS libzplayer threaded)
target_include_directories(playback_worker_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The GOP v2 stream connection against the simulator (loopback only); it
# listens on the local playback daemon's port 127.0.0.1:10217 too.
orv_add_gtest(playback_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_stream_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session orv_simfixture
  LABELS libzplayer simulator threaded
  RESOURCE_LOCK zplayd_10217
  TIMEOUT 180)
target_include_directories(playback_stream_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The second-generation control-session thread against the simulator.
orv_add_gtest(playback_control_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_control_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session orv_simfixture
  LABELS libzplayer simulator threaded
  TIMEOUT 240)
target_include_directories(playback_control_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(playback_playerbase_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_playerbase_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session
  LABELS libzplayer threaded)
target_include_directories(playback_playerbase_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The server playback players of all three player objects (second- and
# first-generation GOP players, failover players) through a dlopened
# libzplayer.so against the simulator (a scenario of its own: B-frame
# recordings with a gap).
orv_add_gtest(playback_player_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_player_dlopen_test.cpp
  LIBS zcom orv_simfixture ${CMAKE_DL_LIBS}
  LABELS libzplayer simulator threaded
  # Rows of the player table a case does not apply to.
  EXPECTED_SKIPS "^the same player object as MediaPlayer2$" "^automatic playback through a Center only$"
    "^the first generation's session player only$" "^the session player fetches whole days: no end within the record$"
  # Two minutes in one program: two shards.
  SHARDS 2
  TIMEOUT 600)
target_include_directories(playback_player_dlopen_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
add_dependencies(playback_player_dlopen_test zplayer)

# The Center's failover control-session thread against the simulator (a
# Center, a recording server and its spare over TLS).
orv_add_gtest(playback_failover_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_failover_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session orv_simfixture
  LABELS libzplayer simulator threaded
  TIMEOUT 240)
target_include_directories(playback_failover_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The picture connections (JPEG streams, first-generation GOP gathering,
# snapshots and announcements) against the simulator; it listens on the
# local playback daemon's port too.
orv_add_gtest(playback_pictures_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_pictures_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session orv_simfixture
  LABELS libzplayer simulator threaded
  RESOURCE_LOCK zplayd_10217
  TIMEOUT 180)
target_include_directories(playback_pictures_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The first-generation control-session thread against the simulator.
orv_add_gtest(playback_orvcontrol_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_orvcontrol_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session orv_simfixture
  LABELS libzplayer simulator threaded
  TIMEOUT 180)
target_include_directories(playback_orvcontrol_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The code tables, the payload fix-ups through every frame reader and the
# readers' refusals and edge cases.
orv_add_gtest(frameinfo_tables_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frameinfo_tables_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session
  LABELS libzplayer)
