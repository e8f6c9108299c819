# Fuzz programs of the parsers of peer data (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer). Built only in a build folder of their own,
# configured with clang and -DORV_FUZZ=ON (scripts/fuzz.sh does this); every
# object of that build is instrumented, so the parsers' own libraries guide
# the fuzzer and trip the sanitizers. Every parser of peer data has its
# program in the tests/fuzz/ folder of its deliverable; a new parser adds one.
option(ORV_FUZZ "Build the libFuzzer programs of the peer-data parsers (clang only)" OFF)

if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer
    # clang 14 cannot emit the function-type check for coroutine bodies
    # ("Cannot represent a difference across sections").
    -fno-sanitize=function
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_ignorelist.txt)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(orv_fuzz)
  # One line per program: its name and its seed folder; scripts/fuzz.sh reads it.
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
endif()

# orv_add_fuzzer(<name> SOURCES <files...> SEEDS <folder> [LIBS <targets...>])
function(orv_add_fuzzer name)
  if(NOT ORV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(orv_fuzz ${name})
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name} ${F_SEEDS}\n")
endfunction()
