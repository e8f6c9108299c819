# The exporter object (class-table row 11): in process against a recording
# playback exporter plugged into its registration point, and through
# libzplayer.so as a host loads it. Both need libzfisheye beside them.
orv_add_gtest(export_exporter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_exporter_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export threaded
  TIMEOUT 120)
target_include_directories(export_exporter_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(export_exporter_test zfisheye)

orv_add_gtest(export_exporter_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_exporter_dlopen_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS libzplayer export
  TIMEOUT 120)
target_include_directories(export_exporter_dlopen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
add_dependencies(export_exporter_dlopen_test zplayer zfisheye)

orv_add_gtest(export_exporter_nofisheye_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_exporter_nofisheye_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export)
target_include_directories(export_exporter_nofisheye_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
# A folder of its own, where no libzfisheye.so lies beside the program.
set_target_properties(export_exporter_nofisheye_test PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/exportnofisheye)
