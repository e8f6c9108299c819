# cmake -DNM=<nm> -DLIBRARY=<libzplayer.so> -P exports_check.cmake
# Fails unless the library's defined dynamic symbols are ZPlayerCreateInstance
# and, at most, the symbols the linker and C runtime put into every shared
# object.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${_err}")
endif()
set(_runtime _init _fini _edata _end __bss_start)
string(REPLACE "\n" ";" _lines "${_out}")
set(_found FALSE)
set(_extra)
foreach(_line IN LISTS _lines)
  # "<address> <type> <name>"; a version node's line has no address.
  if(NOT _line MATCHES "([^ ]+)$")
    continue()
  endif()
  set(_name ${CMAKE_MATCH_1})
  if(_name STREQUAL "ZPlayerCreateInstance")
    set(_found TRUE)
  elseif(NOT _name IN_LIST _runtime)
    list(APPEND _extra "${_line}")
  endif()
endforeach()
if(NOT _found)
  message(FATAL_ERROR "${LIBRARY} does not export ZPlayerCreateInstance")
endif()
list(LENGTH _extra _n)
if(_n GREATER 0)
  list(JOIN _extra "\n  " _text)
  message(FATAL_ERROR "${LIBRARY} exports ${_n} symbol(s) besides ZPlayerCreateInstance:\n  ${_text}")
endif()
message(STATUS "only ZPlayerCreateInstance is exported")
