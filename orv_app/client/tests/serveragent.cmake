# Server agent: transport, endpoints and sign-in against the simulator, the
# per-agent log, notice dispatch and the notification WebSocket; the PTZ, AI,
# failover, audit, watermark and server-log operations. Labelled "threaded"
# (CI runs them under ThreadSanitizer too): they run the request registry
# across caller threads, the transfers' cancellation and the logs' writer
# thread. The notification test is not: its socket thread receives work
# through Qt's event queue, which the system's Qt (not built with the tool)
# hides from it, so every queued call is reported as a race.
find_package(nlohmann_json REQUIRED)
# The programs' main() (serveragent_testmain.cpp), built once.
orv_add_test_objects(orv_serveragent_testmain SOURCES ${CMAKE_CURRENT_LIST_DIR}/serveragent_testmain.cpp
  LIBS orv_serveragent orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json)
foreach(t transport login notify ops features)
  if(t STREQUAL "notify")
    set(_labels serveragent)
  else()
    set(_labels serveragent threaded)
  endif()
  orv_add_gtest(serveragent_${t}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serveragent_${t}_test.cpp
    LIBS orv_serveragent_testmain orv_serveragent orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json
    LABELS ${_labels}
    TIMEOUT 180)
endforeach()
