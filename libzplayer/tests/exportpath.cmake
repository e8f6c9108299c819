# The export media path: writer choice, copy or re-encode, decoding, the
# drawing event and audio, on ffmpeg-made media read back by ffprobe.
orv_add_gtest(export_mediapath_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_mediapath_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_encoder zplayer_fisheye zplayer_export
  LABELS libzplayer export
  TIMEOUT 300)
# libzfisheye beside the program for the dewarped export.
if(TARGET export_mediapath_test)
  add_dependencies(export_mediapath_test zfisheye)
endif()

# The same path as a playback exporter runs it, on the export thread.
orv_add_gtest(export_mediapath_exporter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_mediapath_exporter_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
  LABELS libzplayer export threaded
  TIMEOUT 300)
if(TARGET export_mediapath_exporter_test)
  add_dependencies(export_mediapath_exporter_test zfisheye)
  target_include_directories(export_mediapath_exporter_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()

# Watermarked exports through the media path and the real watermarking
# writers, checked by the verifier.
orv_add_gtest(export_mediapath_watermark_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_mediapath_watermark_test.cpp
  LIBS zplayer_base zplayer_player zplayer_playback zplayer_session zplayer_fisheye zplayer_encoder zplayer_export
       zplayer_watermark zplayer_watermark_muxers
  LABELS libzplayer export watermark
  TIMEOUT 300)
