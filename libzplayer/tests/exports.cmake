# The shared library's dynamic symbol table: the entry point and nothing of
# ours, Boost's or the standard library's beside it.
orv_add_test(NAME zplayer_exports_test
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:zplayer>
          -P ${CMAKE_CURRENT_LIST_DIR}/scripts/exports_check.cmake)
set_tests_properties(zplayer_exports_test PROPERTIES LABELS "libzplayer" TIMEOUT 30)
