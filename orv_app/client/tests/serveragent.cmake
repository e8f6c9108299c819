# Server agent: transport, endpoints and sign-in against the simulator, the
# per-agent log, notice dispatch and the notification WebSocket; the PTZ, AI,
# failover, audit, watermark and server-log operations.
find_package(nlohmann_json REQUIRED)
foreach(t transport login notify ops features)
  orv_add_gtest(serveragent_${t}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serveragent_${t}_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serveragent_testmain.cpp
    LIBS orv_serveragent orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json
    LABELS serveragent
    TIMEOUT 180)
endforeach()
