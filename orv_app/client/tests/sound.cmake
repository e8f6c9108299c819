# The WAV clip reader and the worker's clip cache (no audio device needed).
orv_add_gtest(sound_wavclip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_wavclip_test.cpp
  LIBS orv_sound
  TIMEOUT 60)

# The sound classes' meta-objects: what QML and queued calls see.
find_package(Qt6 REQUIRED COMPONENTS Test)
orv_add_gtest(sound_metaobject_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_metaobject_test.cpp
  LIBS orv_sound Qt6::Test
  TIMEOUT 60)

# Sound effects played on a private PulseAudio null sink.
find_package(Qt6 REQUIRED COMPONENTS Gui Qml)
orv_add_gtest(sound_effectengine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_effectengine_test.cpp
  LIBS orv_sound orv_client_testsupport Qt6::Gui Qt6::Qml
  TIMEOUT 120)

# Sound effects with no sound server to reach.
orv_add_gtest(sound_noserver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_noserver_test.cpp
  LIBS orv_sound orv_client_testsupport Qt6::Gui
  TIMEOUT 60)

# Qt Quick tests of ZoltSoundEffect's QML face on a private null sink.
find_package(Qt6 REQUIRED COMPONENTS QuickTest)
if(ORV_BUILD_TESTS)
  set(_sound_qml_tests ${CMAKE_CURRENT_LIST_DIR}/qml/sound)
  add_executable(sound_qml_test ${_sound_qml_tests}/sound_qml_test_main.cpp)
  set_target_properties(sound_qml_test PROPERTIES AUTOMOC ON)
  target_compile_definitions(sound_qml_test PRIVATE QUICK_TEST_SOURCE_DIR="${_sound_qml_tests}")
  target_link_libraries(sound_qml_test PRIVATE orv_sound orv_client_testsupport Qt6::QuickTest Qt6::Qml)
  orv_add_test(NAME sound_qml_test COMMAND sound_qml_test)
  set_tests_properties(sound_qml_test PROPERTIES
    TIMEOUT 120
    LABELS client
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
