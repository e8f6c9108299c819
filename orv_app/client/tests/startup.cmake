# Start-up: backend choice, scale factors, session lock between processes,
# terminate handling, screen wait, media service holder, and the real client
# under Xvfb.
add_executable(startup_lockprobe ${CMAKE_CURRENT_LIST_DIR}/startup_lockprobe.cpp)
target_link_libraries(startup_lockprobe PRIVATE orv_startup)

orv_add_gtest(startup_backend_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_backend_test.cpp
  LIBS orv_startup
  TIMEOUT 60)

orv_add_gtest(startup_sessionlock_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_sessionlock_test.cpp
  LIBS orv_startup
  TIMEOUT 60)
add_dependencies(startup_sessionlock_test startup_lockprobe)

orv_add_gtest(startup_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_process_test.cpp
  LIBS orv_startup
  TIMEOUT 60)

orv_add_gtest(startup_client_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_client_test.cpp
  LIBS orv_simfixture Qt6::Core Qt6::Network
  LABELS xvfb
  TIMEOUT 900)
add_dependencies(startup_client_test OrvProClient)
# Preloaded by the client test to hold an agent's release at shutdown
# (support/holdrelease.c says how).
if(TARGET startup_client_test)
  add_library(orv_holdrelease MODULE ${CMAKE_CURRENT_LIST_DIR}/support/holdrelease.c)
  target_link_libraries(orv_holdrelease PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(orv_holdrelease PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(startup_client_test orv_holdrelease)
endif()

# Restart, relaunch and further instances with real processes (the test
# program started again records what it got) and the real session lock.
orv_add_gtest(startup_restart_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_restart_test.cpp
  LIBS orv_startup orv_appstate Qt6::Test
  TIMEOUT 120)

# The media toolkit GlobalData holds: the real libzplayer.so of the build's
# bin folder, loaded as start-up loads it.
orv_add_gtest(startup_mediatoolkit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_mediatoolkit_test.cpp
  LIBS orv_startup orv_appstate
  TIMEOUT 60)
if(TARGET startup_mediatoolkit_test)
  add_dependencies(startup_mediatoolkit_test zplayer zfisheye)
endif()
