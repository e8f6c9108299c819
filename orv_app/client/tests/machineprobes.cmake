orv_add_gtest(machineprobes_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machineprobes_test.cpp
  LIBS orv_machineprobes
  TIMEOUT 60)

# The OpenGL start-up checks through Mesa under Xvfb, as Mesa reports its
# version and once with the version forced to 2.0.
add_executable(machineprobes_gl_test ${CMAKE_CURRENT_LIST_DIR}/machineprobes_gl_test.cpp)
target_link_libraries(machineprobes_gl_test PRIVATE orv_machineprobes GTest::gtest)
foreach(variant IN ITEMS mesa gl20)
  set(override "")
  if(variant STREQUAL "gl20")
    set(override ";MESA_GL_VERSION_OVERRIDE=2.0")
  endif()
  orv_add_test(NAME machineprobes_gl_${variant}_xvfb_test
    COMMAND xvfb-run -a -s "-screen 0 640x480x24" $<TARGET_FILE:machineprobes_gl_test>)
  set_tests_properties(machineprobes_gl_${variant}_xvfb_test PROPERTIES TIMEOUT 60 LABELS "client;xvfb;mesa"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1${override}")
endforeach()
