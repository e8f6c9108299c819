// The one source of a precompiled-header holder target (cmake/OrvPch.cmake):
// the target exists to build its header.
