# The speech engine loader: stand-in engine libraries (one lacking functions,
# one of another version) and a real load of the bundle from setup-deps.sh.
find_package(Qt6 REQUIRED COMPONENTS Core)
set(_orv_speech_tests ${CMAKE_CURRENT_LIST_DIR}/../speechengine/tests)
add_library(orv_fake_sherpa_engine SHARED ${_orv_speech_tests}/fake_engine.c)
target_compile_definitions(orv_fake_sherpa_engine PRIVATE FAKE_ENGINE_VERSION="2.0.3")
add_library(orv_fake_sherpa_engine_other SHARED ${_orv_speech_tests}/fake_engine.c)
target_compile_definitions(orv_fake_sherpa_engine_other PRIVATE FAKE_ENGINE_VERSION="1.13.4")
add_library(orv_fake_onnxruntime SHARED ${_orv_speech_tests}/fake_onnxruntime.c)
orv_add_gtest(speechengine_loader_test
  SOURCES ${_orv_speech_tests}/speechengine_loader_test.cpp
  LIBS orv_platform Qt6::Core
  TIMEOUT 120)
if(TARGET speechengine_loader_test)
  add_dependencies(speechengine_loader_test orv_fake_sherpa_engine orv_fake_sherpa_engine_other orv_fake_onnxruntime)
  target_compile_definitions(speechengine_loader_test PRIVATE
    ORV_FAKE_ENGINE="$<TARGET_FILE:orv_fake_sherpa_engine>"
    ORV_FAKE_ENGINE_OTHER_VERSION="$<TARGET_FILE:orv_fake_sherpa_engine_other>"
    ORV_FAKE_ONNXRUNTIME="$<TARGET_FILE:orv_fake_onnxruntime>"
    ORV_SHERPA_BUNDLE_DIR="${ORV_SHERPA_BUNDLE_DIR}"
    ORV_CED_TAGGER_SCRIPT="${_orv_speech_tests}/make_ced_tagger.py")
endif()
