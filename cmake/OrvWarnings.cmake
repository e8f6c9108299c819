# Warnings for every target of ours. Set before the deliverable folders are
# added so each of their targets inherits them; third-party headers come in
# through imported targets as system headers and stay quiet.
option(ORV_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(ORV_WERROR)
  add_compile_options(-Werror)
endif()
