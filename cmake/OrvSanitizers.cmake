# ORV_SANITIZE: "address" (AddressSanitizer with UndefinedBehaviorSanitizer)
# or "thread" (ThreadSanitizer) for every target of ours, for a build folder of
# its own (scripts/test.sh --asan / --tsan). Undefined behaviour aborts the
# program rather than being reported and run past, so a finding fails its test.
# The alignment check is left out: the engine's wire and host records are
# packed by design, and binding a reference to one of their fields (every
# EXPECT_EQ, std::max) is reported although x86-64 reads it as it should.
# The null-pointer check is left out too: it places a source-location record
# beside nearly every member access, AddressSanitizer pads each record as a
# global of its own, and the two together made up half of each test program
# (each links the whole client), so the folder no longer fit the disk CI
# has. A real null dereference still stops the program: the address checker
# reports it as a fault with its stack.
set(ORV_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (with undefined) or thread")
set_property(CACHE ORV_SANITIZE PROPERTY STRINGS "" address thread)

if(ORV_SANITIZE STREQUAL "address")
  set(_orv_sanitize_flags -fsanitize=address,undefined -fno-sanitize=alignment,null -fno-sanitize-recover=undefined)
elseif(ORV_SANITIZE STREQUAL "thread")
  set(_orv_sanitize_flags -fsanitize=thread)
elseif(NOT ORV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORV_SANITIZE must be empty, address or thread, not '${ORV_SANITIZE}'")
endif()

# Every target's compile options, the precompiled headers' holders' too
# (cmake/OrvPch.cmake takes them as shared, not as a target's own).
set(ORV_SANITIZE_COMPILE_OPTIONS "")
if(_orv_sanitize_flags)
  set(ORV_SANITIZE_COMPILE_OPTIONS ${_orv_sanitize_flags} -fno-omit-frame-pointer)
  # GCC warns in every source that reaches a std::atomic_thread_fence (Qt's
  # and the standard library's headers do) that the thread checker does not
  # model fences; it says nothing about the source, and with a precompiled
  # header it would fill the build log. The check itself is unchanged.
  if(ORV_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND ORV_SANITIZE_COMPILE_OPTIONS -Wno-tsan)
  endif()
  add_compile_options(${ORV_SANITIZE_COMPILE_OPTIONS})
  add_link_options(${_orv_sanitize_flags})
endif()
