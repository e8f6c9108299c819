find_package(Qt6 REQUIRED COMPONENTS Test)
# The background task entries: relative creation times, estimates, states.
orv_add_gtest(timeline_taskobjects_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_taskobjects_test.cpp
  LIBS orv_timeline orv_client_testsupport Qt6::Test
  LABELS timeline
  TIMEOUT 60)
# The records a local export hands to the engine and the overlays it draws,
# without engine or server.
orv_add_gtest(timeline_export_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_export_records_test.cpp
  LIBS orv_timeline_export orv_client_testsupport
  LABELS timeline
  TIMEOUT 60)
# The export queue end to end: the simulator, the signed-in data service and
# libzplayer.so; files read back by ffprobe and ffmpeg. Threads: the worker,
# the engine's export threads and the GUI thread.
# Also run under ThreadSanitizer: each pass's inputs come back from the GUI
# thread under a mutex and condition of our own.
orv_add_gtest(timeline_export_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_export_engine_test.cpp
  LIBS orv_timeline_export orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS timeline threaded
  EXPECTED_SKIPS "^runs where libzfisheye is missing"
  TIMEOUT 300)
if(TARGET timeline_export_engine_test)
  add_dependencies(timeline_export_engine_test zplayer zfisheye)
  # The same program with an engine that has no libzfisheye beside it (a
  # copy of libzplayer.so and its configuration in a folder of their own):
  # the exporter cannot be created.
  set(_nofisheye ${CMAKE_BINARY_DIR}/clientexportnofisheye)
  add_custom_command(TARGET timeline_export_engine_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_nofisheye}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zplayer> ${CMAKE_BINARY_DIR}/bin/libzplayer.cfg
            ${_nofisheye}/bin/)
  orv_add_test(NAME timeline_export_nofisheye_test
    COMMAND timeline_export_engine_test --gtest_filter=*WithoutTheFisheyeLibrary*)
  set_tests_properties(timeline_export_nofisheye_test PROPERTIES TIMEOUT 120 LABELS "timeline;client"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${_nofisheye}")
endif()
# The playback timeline: the model over the simulator's timeline scenario
# (fixtures/timeline/timeline.json).
orv_add_gtest(timeline_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_model_test.cpp
  LIBS orv_registry orv_timeline orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS timeline simulator
  TIMEOUT 120)
orv_add_gtest(timeline_ruler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_ruler_test.cpp
  LIBS orv_timeline orv_dataservice Qt6::Gui
  LABELS timeline)
# Bookmark markers offscreen over the timeline scenario, as a user with the
# bookmark right on one camera.
orv_add_gtest(timeline_bookmarks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_bookmarks_test.cpp
  LIBS orv_registry orv_timeline orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS timeline simulator
  TIMEOUT 120
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
# The media-source helpers and the playback snapshot controller's record.
orv_add_gtest(timeline_snapshot_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_snapshot_test.cpp
  LIBS orv_snapshot orv_client_testsupport Qt6::Gui
  LABELS timeline
  TIMEOUT 60)
# The announcement controller's record, and the engine's service against the
# simulator for registered clients and event-log snapshots.
orv_add_gtest(timeline_announce_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_announce_test.cpp
  LIBS orv_snapshot orv_serverobjects orv_simfixture orv_client_testsupport Qt6::Gui ${CMAKE_DL_LIBS}
  LABELS timeline simulator
  TIMEOUT 180)
if(TARGET timeline_announce_test)
  set_target_properties(timeline_announce_test PROPERTIES AUTOMOC ON)
  add_dependencies(timeline_announce_test zplayer)
endif()
# The image provider: QR codes read back by zbarimg, object-finder pictures,
# owners, and requests from many threads (also under the thread sanitizer).
orv_add_gtest(timeline_imageprovider_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_imageprovider_test.cpp
  LIBS orv_timeline orv_client_testsupport Qt6::Gui
  LABELS timeline threaded
  TIMEOUT 120)
# Thumbnails, snapshot items and live previews with the media engine against
# the simulator, over a data service signed in to it; QML offscreen. Threads:
# the engine's snapshot threads, the thread pool's deletions, the GUI thread
# (also under the thread sanitizer).
orv_add_gtest(timeline_thumbnails_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_thumbnails_test.cpp
  LIBS orv_registry orv_timeline orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
    ${CMAKE_DL_LIBS}
  LABELS timeline simulator threaded
  TIMEOUT 300)
if(TARGET timeline_thumbnails_test)
  set_target_properties(timeline_thumbnails_test PROPERTIES AUTOMOC ON)
  add_dependencies(timeline_thumbnails_test zplayer zfisheye)
endif()
# The timeline panel in the real main frame on the demo server: the active
# tile switched to playback and steered through the panel, with pictures
# through libzplayer.so; the event playback tile.
orv_add_gtest(timeline_panel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_panel_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_timeline_export orv_dataservice orv_simfixture
    orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS timeline simulator
  TIMEOUT 300
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET timeline_panel_test)
  add_dependencies(timeline_panel_test zplayer)
endif()
# The export popup's choices reaching the written file: the client QML
# program on the simulator's export scenario, libzplayer.so, ffprobe.
orv_add_gtest(timeline_export_popup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_export_popup_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_timeline_export orv_dataservice orv_simfixture
    orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS timeline simulator
  TIMEOUT 300
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET timeline_export_popup_test)
  add_dependencies(timeline_export_popup_test zplayer zfisheye)
endif()
# The "Timestamp Search" panel offscreen over the simulator's bookmark
# scenario, signed in as a viewer and, in a second run, as the
# administrator; the bookmark control's search and paging it drives.
orv_add_gtest(timeline_bookmarkpanel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_bookmarkpanel_test.cpp
  LIBS orv_registry orv_timeline orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS timeline simulator
  TIMEOUT 180
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET timeline_bookmarkpanel_test)
  orv_add_test(NAME timeline_bookmarkpanel_admin_test COMMAND timeline_bookmarkpanel_test)
  set_tests_properties(timeline_bookmarkpanel_admin_test PROPERTIES TIMEOUT 180 LABELS "timeline;simulator;client"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QUICK_CONTROLS_STYLE=Basic;ORV_PANEL_USER=admin")
endif()
# The timeline panel on screen: the same main frame in a window under Xvfb on
# Mesa's software OpenGL, read back from screenshots (the tile's picture after
# a click on the bar, the bar's colours on the demo server; the hatched
# primary recordings of a failed server whose spare took over, on the
# Center). Offscreen the program only skips.
orv_add_gtest(timeline_panel_screen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timeline_panel_screen_test.cpp
  LIBS orv_livegrid_testobjects orv_registry orv_timeline_export orv_dataservice orv_simfixture
    orv_client_testsupport Qt6::Test Qt6::Quick
  LABELS timeline simulator
  EXPECTED_SKIPS ${ORV_SKIP_OPENGL_ELSEWHERE}
  TIMEOUT 60
  ENV QT_QUICK_CONTROLS_STYLE=Basic)
if(TARGET timeline_panel_screen_test)
  add_dependencies(timeline_panel_screen_test zplayer)
  set(_env "QT_QPA_PLATFORM=xcb;QSG_RHI_BACKEND=opengl;LIBGL_ALWAYS_SOFTWARE=1;QT_QUICK_CONTROLS_STYLE=Basic")
  set(_env "${_env};ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BINARY_DIR=${PROJECT_BINARY_DIR}")
  orv_add_test(NAME timeline_panel_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1600x1024x24" $<TARGET_FILE:timeline_panel_screen_test> --gtest_filter=-*Center*)
  set_tests_properties(timeline_panel_xvfb_test PROPERTIES TIMEOUT 300 LABELS "timeline;simulator;xvfb;client;mesa"
    ENVIRONMENT "${_env}")
  orv_add_test(NAME timeline_panel_center_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 1600x1024x24" $<TARGET_FILE:timeline_panel_screen_test> --gtest_filter=*Center*)
  set_tests_properties(timeline_panel_center_xvfb_test PROPERTIES TIMEOUT 300 LABELS "timeline;simulator;xvfb;client;mesa"
    ENVIRONMENT "${_env};ORV_TIMELINE_SCENARIO=center")
endif()
