# Transcoding-service client of libzplayer: control protocol, control session,
# frame stream, control-stream thread and the decoder-thread mix-in, against
# the simulator's transcoding peer on loopback.
orv_add_gtest(transcode_protocol_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transcode_protocol_test.cpp
  LIBS zplayer_base zplayer_player zplayer_transcode
  LABELS libzplayer transcode
  TIMEOUT 30)

# The simulator fixture is defined later in the tree; it is linked by name.
foreach(_t transcode_session_test transcode_stream_test transcode_thread_test transcode_mixin_test)
  orv_add_gtest(${_t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_t}.cpp
    LIBS zplayer_base zplayer_player zplayer_transcode orv_simfixture
    LABELS libzplayer transcode simulator threaded
    ENV "ORVSIM_CACHE=${PROJECT_BINARY_DIR}/simulator/media-cache"
    TIMEOUT 180)
  target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
