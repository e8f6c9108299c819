# Server agent: transport, endpoints and sign-in against the simulator, the
# per-agent log, notice dispatch and the notification WebSocket; the PTZ, AI,
# failover, audit, watermark and server-log operations. Labelled "threaded":
# each runs the agent's notification thread, its request registry across
# caller threads and the transfers' cancellation, so CI runs them under
# ThreadSanitizer too.
find_package(nlohmann_json REQUIRED)
foreach(t transport login notify ops features)
  orv_add_gtest(serveragent_${t}_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serveragent_${t}_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serveragent_testmain.cpp
    LIBS orv_serveragent orv_simfixture orv_client_testsupport nlohmann_json::nlohmann_json
    LABELS serveragent threaded
    TIMEOUT 180)
endforeach()
