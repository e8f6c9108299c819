# Window shell: the QML registry (every type, alias and uncreatable text), the
# built-in constants and the screen and decoder-capacity rules.
orv_add_gtest(shell_registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_registry_test.cpp
  LIBS orv_registry
  TIMEOUT 120)
