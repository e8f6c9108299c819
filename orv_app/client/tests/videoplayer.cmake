# The video surface: frames handed as engine samples, pictures and geometry.
pkg_check_modules(ORV_TEST_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
orv_add_gtest(videoplayer_surface_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_surface_test.cpp
  LIBS orv_videoplayer orv_client_testsupport Qt6::Test PkgConfig::ORV_TEST_SWSCALE
  LABELS videoplayer
  TIMEOUT 60)
if(TARGET videoplayer_surface_test)
  set_target_properties(videoplayer_surface_test PROPERTIES AUTOMOC ON)
endif()

# Pool jobs with an end a waiter sees and pool calls with a future, on real
# thread pools (their plain writes checked under the thread sanitizer).
orv_add_gtest(videoplayer_pooltask_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_pooltask_test.cpp
  LIBS orv_client_testsupport Qt6::Core
  LABELS videoplayer threaded
  TIMEOUT 60)
if(TARGET videoplayer_pooltask_test)
  target_include_directories(videoplayer_pooltask_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

# The decoder load balancer with players that have no engine player.
orv_add_gtest(videoplayer_balancer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_balancer_test.cpp
  LIBS orv_videoplayer orv_client_testsupport
  LABELS videoplayer
  TIMEOUT 60)

# A player made by QML and given away, deleted after its tile, the tile's QML
# context and the QML engine are gone.
orv_add_gtest(videoplayer_giveaway_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_giveaway_test.cpp
  LIBS orv_videoplayer orv_client_testsupport
  LABELS videoplayer
  TIMEOUT 60)

# The synchronised playback controller with recording players.
orv_add_gtest(videoplayer_sync_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_sync_test.cpp
  LIBS orv_videoplayer orv_client_testsupport Qt6::Test
  LABELS videoplayer
  TIMEOUT 60)

# The audio output on a private PulseAudio server with null sinks.
orv_add_gtest(videoplayer_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_audio_test.cpp
  LIBS orv_videoplayer orv_client_testsupport Qt6::Test
  LABELS videoplayer
  TIMEOUT 90)

# Drawing on OpenGL: the texture and the shaders under Xvfb (Mesa's software
# GL); offscreen only the renderer's rules run.
orv_add_gtest(videoplayer_render_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_render_test.cpp
  LIBS orv_videoplayer orv_client_testsupport Qt6::Test PkgConfig::ORV_TEST_SWSCALE
  LABELS videoplayer
  EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE}
  TIMEOUT 60)
if(TARGET videoplayer_render_test)
  orv_add_test(NAME videoplayer_render_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:videoplayer_render_test>)
  set_tests_properties(videoplayer_render_xvfb_test PROPERTIES TIMEOUT 90 LABELS "videoplayer;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

# The 360-degree projection renderers and the fisheye renderer: view rules
# and the texture's choice of renderer everywhere; under Xvfb the pictures
# they draw from a coordinate-coded frame (the fisheye renderer's from a
# scripted viewer's mesh and matrices).
orv_add_gtest(videoplayer_projection_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_projection_test.cpp
  LIBS orv_videoplayer orv_client_testsupport PkgConfig::ORV_TEST_SWSCALE
  LABELS videoplayer
  EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE}
  TIMEOUT 60)
if(TARGET videoplayer_projection_test)
  orv_add_test(NAME videoplayer_projection_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:videoplayer_projection_test>)
  set_tests_properties(videoplayer_projection_xvfb_test PROPERTIES TIMEOUT 90 LABELS "videoplayer;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()

# The player end to end: libzplayer.so, a simulator camera, a surface in a
# Qt Quick window. Registered three times: offscreen, on the software scene
# graph, and under Xvfb (OpenGL through Mesa).
orv_add_gtest(videoplayer_player_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_player_test.cpp
  LIBS orv_videoplayer orv_simfixture orv_client_testsupport Qt6::Test Qt6::Sql
  LABELS videoplayer
  TIMEOUT 180)
if(TARGET videoplayer_player_test)
  add_dependencies(videoplayer_player_test zplayer)
  # Its SIP information stand-in is a QObject of the test's own.
  set_target_properties(videoplayer_player_test PROPERTIES AUTOMOC ON)
  orv_add_test(NAME videoplayer_player_software_test COMMAND videoplayer_player_test --gtest_filter=-*.Stress*)
  orv_add_test(NAME videoplayer_player_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:videoplayer_player_test> --gtest_filter=-*.Stress*)
  # Players started, stopped and deleted in a loop: its own row, run under
  # the thread sanitizer too ("threaded"). That run builds its rows by name,
  # so the row has a build target of its own: the same program.
  orv_add_test(NAME videoplayer_player_stress_test COMMAND videoplayer_player_test --gtest_filter=*.Stress*)
  add_custom_target(videoplayer_player_stress_test)
  add_dependencies(videoplayer_player_stress_test videoplayer_player_test)
  set(_env ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR} ORV_BINARY_DIR=${PROJECT_BINARY_DIR})
  set_tests_properties(videoplayer_player_stress_test PROPERTIES TIMEOUT 300 LABELS "videoplayer;client;threaded"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${_env}")
  # A recording time without recordings waits out both of its retries (3 s,
  # then 10 s) in several cases, so the program runs about two minutes.
  set_tests_properties(videoplayer_player_software_test PROPERTIES TIMEOUT 300 LABELS "videoplayer;client"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${_env}")
  set_tests_properties(videoplayer_player_xvfb_test PROPERTIES TIMEOUT 300 LABELS "videoplayer;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;${_env}")
endif()

# Playback control on the engine's standard-file player (a local file stands
# in for a recording).
orv_add_gtest(videoplayer_playback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_playback_test.cpp
  LIBS orv_videoplayer orv_client_testsupport Qt6::Test
  LABELS videoplayer
  TIMEOUT 180)
if(TARGET videoplayer_playback_test)
  add_dependencies(videoplayer_playback_test zplayer)
endif()

# The noise suppressor and gain control on generated sound.
orv_add_gtest(videoplayer_noise_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_noise_test.cpp
  LIBS orv_videoplayer
  LABELS videoplayer
  TIMEOUT 60)

# Benchmark (built, not run by CI): N tiles of live 1080p cameras in one
# window, against the engine's decode-only figure. See the program's head.
if(ORV_BUILD_BENCHMARKS AND ORV_BUILD_TESTS)
  add_executable(videoplayer_tiles_bench ${CMAKE_CURRENT_LIST_DIR}/videoplayer_tiles_bench.cpp)
  target_link_libraries(videoplayer_tiles_bench PRIVATE orv_videoplayer orv_simfixture orv_client_testsupport)
  target_compile_definitions(videoplayer_tiles_bench PRIVATE
    LIVE_BENCH_SCENARIO="${PROJECT_SOURCE_DIR}/libzplayer/bench/live_bench_scenario.json"
    ORV_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}" ORV_BINARY_DIR_DEFAULT="${PROJECT_BINARY_DIR}")
  add_dependencies(videoplayer_tiles_bench zplayer)
  if(TARGET live_streams_bench)
    add_dependencies(videoplayer_tiles_bench live_streams_bench)
  endif()
endif()

# The player with the simulator's transcoding peer as the server-side
# transcoding service (on a loopback address of the run's own).
orv_add_gtest(videoplayer_transcode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_transcode_test.cpp
  LIBS orv_videoplayer orv_simfixture orv_client_testsupport
  LABELS videoplayer
  ENV QT_QUICK_BACKEND=software
  TIMEOUT 180)
if(TARGET videoplayer_transcode_test)
  add_dependencies(videoplayer_transcode_test zplayer)
endif()

# Recordings held by a failover spare: the player in the data service's
# Center session on the simulator (rs3 taken over by spare1), and the
# decision's refusals on a directory of the test's own.
orv_add_gtest(videoplayer_failover_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/videoplayer_failover_test.cpp
  LIBS orv_videoplayer orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS videoplayer
  TIMEOUT 180)
if(TARGET videoplayer_failover_test)
  add_dependencies(videoplayer_failover_test zplayer)
endif()
