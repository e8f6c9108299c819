# The live grid: the real DynamicGridView.qml with its native grid and real
# tiles in an offscreen scene.
orv_add_gtest(livegrid_grid_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_grid_test.cpp
  LIBS orv_registry orv_client_testsupport Qt6::Test
  LABELS livegrid
  TIMEOUT 300)
if(TARGET livegrid_grid_test)
  set_target_properties(livegrid_grid_test PROPERTIES AUTOMOC ON)
endif()

# Live tiles from the simulator's demo server through libzplayer.so: the
# demo's views and a dropped camera. Registered twice: offscreen, and under
# Xvfb (OpenGL through Mesa) where the window's pixels are compared.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_live_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_live_test.cpp
    LIBS orv_livegrid_testobjects orv_registry orv_simfixture orv_client_testsupport Qt6::Test Qt6::Network
      Qt6::WebSockets
    LABELS livegrid simulator
    TIMEOUT 240
    EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE})
  if(TARGET livegrid_live_test)
    add_dependencies(livegrid_live_test zplayer)
    orv_add_test(NAME livegrid_live_xvfb_test
      COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:livegrid_live_test>)
    set_tests_properties(livegrid_live_xvfb_test PROPERTIES TIMEOUT 240 LABELS "livegrid;simulator;xvfb;client"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endif()

# A drop of a hundred simulator cameras and an 81-cell view of them, their
# tiles made a few per turn of the event loop, with live players through
# libzplayer.so.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_fill_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_fill_test.cpp
    LIBS orv_livegrid_testobjects orv_registry orv_simfixture orv_client_testsupport Qt6::Test Qt6::Network
      Qt6::WebSockets
    LABELS livegrid simulator
    TIMEOUT 900)
  if(TARGET livegrid_fill_test)
    add_dependencies(livegrid_fill_test zplayer)
  endif()
endif()

# AI detections of the camera reach its tile's overlay: the data service on
# the simulator's demo server with nats-server and an AI service list; the
# server also offers the version-2 AI command (livegrid_ai.json), which the
# tile's search by image uses.
orv_add_gtest(livegrid_ai_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_ai_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_serverautonomy orv_aiservices orv_nats
    orv_ondeviceai orv_simfixture
       orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS livegrid dataservice nats
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET livegrid_ai_test)
  add_dependencies(livegrid_ai_test zplayer)
  # Live face blur's mosaic on OpenGL (Mesa under Xvfb); offscreen the same
  # case sees the software scene graph's grey cover.
  orv_add_test(NAME livegrid_ai_faceblur_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:livegrid_ai_test>
            --gtest_filter=TileAiTest.LiveFaceBlurHidesTheFaceOfAPanningClip)
  set_tests_properties(livegrid_ai_faceblur_xvfb_test PROPERTIES TIMEOUT 180 LABELS "livegrid;nats;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endif()

# The tile's PTZ panels, caption-bar buttons and overlays on the demo server,
# with live pictures through libzplayer.so.
orv_add_gtest(livegrid_tile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_tile_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_ptz orv_simfixture orv_client_testsupport Qt6::Test
    Qt6::Quick
  LABELS livegrid simulator
  TIMEOUT 240
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET livegrid_tile_test)
  add_dependencies(livegrid_tile_test zplayer)
endif()

# The grid's two-way talk (tone file as the microphone, the simulator's
# putaudiostream.cgi), live-audio ducking, sync, seek and exclusive mode on
# the demo server with live players through libzplayer.so.
orv_add_gtest(livegrid_talk_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_talk_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_talk orv_simfixture orv_client_testsupport Qt6::Test
    Qt6::Quick
  LABELS livegrid simulator
  TIMEOUT 300
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET livegrid_talk_test)
  add_dependencies(livegrid_talk_test zplayer)
endif()

# Web-page and RTSP tiles on the grid in a real web engine, against the
# simulator's page server and the stream players' RTSP camera. Registered
# twice: offscreen, and under Xvfb (OpenGL through Mesa).
find_package(Qt6 REQUIRED COMPONENTS WebEngineQuick)
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_web_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_web_test.cpp
    LIBS orv_livegrid_testobjects orv_registry orv_simfixture orv_client_testsupport Qt6::Test Qt6::Network
      Qt6::WebEngineQuick
    LABELS livegrid simulator
    # The web engine's own teardown frees an object with a sized delete of
    # another type (inside libQt6WebEngineCore): that check is off here.
    ENV "QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1"
    TIMEOUT 400)
  if(TARGET livegrid_web_test)
    add_dependencies(livegrid_web_test zplayer)
    target_compile_definitions(livegrid_web_test PRIVATE
      ORV_TEST_SIMULATOR_DIR="${PROJECT_SOURCE_DIR}/simulator"
      ORV_TEST_MEDIA_CACHE="${PROJECT_BINARY_DIR}/simulator/media-cache")
    orv_add_test(NAME livegrid_web_xvfb_test
      COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:livegrid_web_test>)
    set_tests_properties(livegrid_web_xvfb_test PROPERTIES TIMEOUT 400 LABELS "livegrid;simulator;xvfb;client"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endif()

# The live stream item (its player streaming from the simulator's demo server
# through libzplayer.so) and the sequential and separate view popups,
# offscreen on the signed-in data service.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livestream_popups_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livestream_popups_test.cpp
    LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
    LABELS livegrid simulator
    TIMEOUT 300
    ENV QT_QUICK_CONTROLS_STYLE=Basic)
  if(TARGET livestream_popups_test)
    add_dependencies(livestream_popups_test zplayer)
  endif()
endif()

# The display-assignment view and its tab variant on three offscreen screens
# over the demo server; the secondary process is this program started again.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_multiscreen_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_multiscreen_test.cpp
    LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick Qt6::WebSockets
    LABELS livegrid simulator
    TIMEOUT 180
    ENV QT_QUICK_CONTROLS_STYLE=Basic)
endif()

# The time-divided playback window offscreen over the demo server, its tiles
# playing the recordings through libzplayer.so.
if(ORV_BUILD_TESTS)
  orv_add_gtest(livegrid_timedivided_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_timedivided_test.cpp
    LIBS orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
    LABELS livegrid simulator
    TIMEOUT 180
    ENV QT_QUICK_CONTROLS_STYLE=Basic)
  if(TARGET livegrid_timedivided_test)
    add_dependencies(livegrid_timedivided_test zplayer)
  endif()
endif()

# A saved 360-degree view restored on a real tile: the simulator's
# equirectangular camera (livegrid_view360.json) on the grid under Xvfb
# (OpenGL through Mesa: the projection renderers); offscreen it skips.
orv_add_gtest(livegrid_view360_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_view360_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS livegrid simulator
  TIMEOUT 180
  EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE}
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET livegrid_view360_test)
  add_dependencies(livegrid_view360_test zplayer)
  orv_add_test(NAME livegrid_view360_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:livegrid_view360_test>)
  set_tests_properties(livegrid_view360_xvfb_test PROPERTIES TIMEOUT 180 LABELS "livegrid;simulator;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endif()

# The live audio features end to end under Xvfb: the demo server's Entrance
# as a talking camera, the engine and models installed from the simulator's
# model server, the tile's voice badge, subtitles and both alerts.
orv_add_gtest(livegrid_audio_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/livegrid_audio_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS livegrid simulator
  TIMEOUT 420
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET livegrid_audio_test)
  add_dependencies(livegrid_audio_test zplayer)
  target_compile_definitions(livegrid_audio_test PRIVATE ORV_SHERPA_BUNDLE_DIR="${ORV_SHERPA_BUNDLE_DIR}")
  orv_add_test(NAME livegrid_audio_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:livegrid_audio_test>)
  set_tests_properties(livegrid_audio_xvfb_test PROPERTIES TIMEOUT 420 LABELS "livegrid;simulator;xvfb;client"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endif()
