# Tests of the application state, the local database, the stored-secret form
# and the certificate pins. They use real SQLite files, real child processes and
# a TLS server on 127.0.0.1.

find_package(Qt6 REQUIRED COMPONENTS Test)

# Child process used where the behaviour is about several clients at once.
add_executable(appstate_test_helper ${CMAKE_CURRENT_LIST_DIR}/appstate_test_helper.cpp)
target_link_libraries(appstate_test_helper PRIVATE orv_appstate)

orv_add_gtest(appstate_recordcipher_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_recordcipher_test.cpp
  LIBS orv_appstate LABELS appstate)

orv_add_gtest(appstate_localdatabase_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_localdatabase_test.cpp
  LIBS orv_appstate LABELS appstate TIMEOUT 180)
add_dependencies(appstate_localdatabase_test appstate_test_helper)

orv_add_gtest(appstate_installationkey_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_installationkey_test.cpp
  LIBS orv_appstate LABELS appstate)
add_dependencies(appstate_installationkey_test appstate_test_helper)

orv_add_gtest(appstate_cachefolder_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_cachefolder_test.cpp
  LIBS orv_appstate LABELS appstate)
add_dependencies(appstate_cachefolder_test appstate_test_helper)

orv_add_gtest(appstate_certificatepin_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_certificatepin_test.cpp
  LIBS orv_appstate LABELS appstate TIMEOUT 60)

orv_add_gtest(appstate_globaldata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_globaldata_test.cpp
  LIBS orv_appstate Qt6::Test LABELS appstate TIMEOUT 60)

orv_add_gtest(appstate_globaldata_switches_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_globaldata_switches_test.cpp
  LIBS orv_appstate LABELS appstate TIMEOUT 60)

# Usage sampling, the overload check, the player record and the image download.
orv_add_gtest(appstate_usage_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_usage_test.cpp
  LIBS orv_appstate Qt6::Test LABELS appstate TIMEOUT 120)
if(TARGET appstate_usage_test)
  set_target_properties(appstate_usage_test PROPERTIES AUTOMOC ON)
endif()

# Time texts, the snapshot overlay, the user manual, files, adapters and the
# HEVC check on libzplayer.so.
orv_add_gtest(appstate_time_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appstate_time_test.cpp
  LIBS orv_appstate Qt6::Test LABELS appstate TIMEOUT 120)
if(TARGET appstate_time_test)
  set_target_properties(appstate_time_test PROPERTIES AUTOMOC ON)
  target_include_directories(appstate_time_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
    ${PROJECT_SOURCE_DIR}/libzplayer/include ${PROJECT_SOURCE_DIR}/libzplayer)
  add_dependencies(appstate_time_test zplayer)
  target_link_libraries(appstate_time_test PRIVATE ${CMAKE_DL_LIBS})
endif()
