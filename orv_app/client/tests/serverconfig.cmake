# The server-configuration operations of the data service, against the
# simulator's configuration peer.

# A second registration of the member test `name` as `name`_https: the same
# program over the login server's HTTPS port, its certificate pinned in the
# client's database and the simulator's authority not trusted
# (ORV_CFGTEST_TRANSPORT, serverconfig_testsupport.h).
function(orv_add_pinned_https_twin name)
  if(NOT TEST ${name})
    return()
  endif()
  get_test_property(${name} ENVIRONMENT env)
  get_test_property(${name} LABELS labels)
  get_test_property(${name} TIMEOUT timeout)
  orv_add_test(NAME ${name}_https COMMAND ${name})
  set_tests_properties(${name}_https PROPERTIES
    ENVIRONMENT "${env};ORV_CFGTEST_TRANSPORT=pinned-https" LABELS "${labels}" TIMEOUT ${timeout})
endfunction()

orv_add_gtest(serverconfig_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_frame_test.cpp
  LIBS orv_serverconfig orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui
  LABELS serverconfig
  TIMEOUT 180)
find_package(spdlog REQUIRED)
orv_add_gtest(serverconfig_capabilities_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverconfig_capabilities_test.cpp
  LIBS orv_serverconfig orv_dataservice orv_simfixture orv_client_testsupport Qt6::Test Qt6::Gui spdlog::spdlog
  LABELS serverconfig
  TIMEOUT 180)
orv_add_pinned_https_twin(serverconfig_capabilities_test)
