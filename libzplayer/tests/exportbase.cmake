# The playback exporter base under a small derived exporter, fed GOPs of
# ffmpeg-made media from a thread that plays the control session. Needs
# libzfisheye beside it (the base carries the fisheye interfaces).
orv_add_gtest(export_playbackbase_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_playbackbase_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export threaded
  TIMEOUT 180)
target_include_directories(export_playbackbase_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(export_playbackbase_test zfisheye)

orv_add_gtest(export_playbackbase_nofisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_playbackbase_nofisheye_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export)
target_include_directories(export_playbackbase_nofisheye_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# A folder of its own, where no libzfisheye.so lies beside the program.
set_target_properties(export_playbackbase_nofisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/exportbasenofisheye)
