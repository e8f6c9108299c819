# The server playback exporters (source types 105, 205, 305, 405, 232, 332)
# through a dlopened libzplayer.so against the simulator, their files read
# back by ffprobe.
orv_add_gtest(export_server_exporters_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_server_exporters_test.cpp
  LIBS zcom orv_simfixture ${CMAKE_DL_LIBS}
  LABELS libzplayer export simulator threaded
  EXPECTED_SKIPS "^the first generation has no full refusal$"
  # 14 cases for each of the six types, six minutes in one program (nine
  # under ThreadSanitizer): five shards of about 17 cases each.
  SHARDS 5
  TIMEOUT 900)
target_include_directories(export_server_exporters_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
add_dependencies(export_server_exporters_test zplayer zfisheye)

# Their source records, checks and the Center token, in process (label
# threaded: one case rewrites the token while an export runs).
orv_add_gtest(export_server_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_server_records_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export threaded
  TIMEOUT 120)
target_include_directories(export_server_records_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(export_server_records_test zfisheye)
