# Player side of libzplayer: source records, frames, samples, decoding and the
# player objects. The units link the engine's objects directly to reach its
# internals; player_dlopen_test loads the shared library like a host.
orv_add_gtest(player_units_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/player_records_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_samples_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_decode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_mediaplayer_test.cpp
  LIBS zplayer_base zplayer_player
  LABELS libzplayer threaded
  TIMEOUT 300)
target_include_directories(player_units_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

orv_add_gtest(player_dlopen_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_dlopen_test.cpp
  LIBS zcom ${CMAKE_DL_LIBS}
  LABELS libzplayer threaded
  TIMEOUT 120)
target_include_directories(player_dlopen_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../include)
add_dependencies(player_dlopen_test zplayer)
