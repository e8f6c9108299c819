# The watermark records: layouts, digests, tamper rows, JPEG tables, the
# parsers on cut and random input, the key setting.
orv_add_gtest(watermark_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_records_test.cpp
  LIBS zplayer_base zplayer_watermark
  LABELS libzplayer watermark
  TIMEOUT 300)

# The watermarking export writers and the verifier of class-table row 12 on
# files written from ffmpeg-made media, altered copies of them, the key
# setting through both.
orv_add_gtest(watermark_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_files_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export zplayer_watermark
       zplayer_watermark_muxers
  LABELS libzplayer watermark
  TIMEOUT 600)

# Row 12 through libzplayer.so loaded with dlopen, as SealVerify loads it.
orv_add_gtest(watermark_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_dlopen_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS libzplayer watermark
  TIMEOUT 120)
target_include_directories(watermark_dlopen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
add_dependencies(watermark_dlopen_test zplayer)
