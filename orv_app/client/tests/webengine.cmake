orv_add_gtest(webengine_headerinterceptor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webengine_headerinterceptor_test.cpp
  LIBS orv_webengine orv_client_testsupport
  TIMEOUT 60)

# The interceptor in a real web engine, against the simulator's page server.
find_package(Qt6 REQUIRED COMPONENTS WebEngineWidgets)
orv_add_gtest(webengine_pageheaders_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webengine_pageheaders_test.cpp
  LIBS orv_webengine orv_client_testsupport orv_simfixture Qt6::WebEngineWidgets
  # The web engine's own teardown frees an object with a sized delete of
  # another type (inside libQt6WebEngineCore): that check is off here.
  ENV "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0:abort_on_error=0:check_initialization_order=1"
  TIMEOUT 180)
