# Build-time script: draws a layout's icon from its template.
#
#   cmake -DIN=<template.xml> -DOUT=<icon.svg> -P layouticon.cmake
#
# One outlined block per cell at its column and row with its spans, on the
# template's columns by rows grid, in a 32 x 24 picture (the size the layout
# chooser shows).
file(READ "${IN}" xml)
string(REGEX MATCH "Cols=\"([0-9]+)\"" _ "${xml}")
set(cols "${CMAKE_MATCH_1}")
string(REGEX MATCH "Rows=\"([0-9]+)\"" _ "${xml}")
set(rows "${CMAKE_MATCH_1}")
if(NOT cols OR NOT rows OR cols EQUAL 0 OR rows EQUAL 0)
  message(FATAL_ERROR "${IN}: no Cols/Rows")
endif()
string(REGEX MATCHALL "<Cell [^>]*>" cells "${xml}")
if(NOT cells)
  message(FATAL_ERROR "${IN}: no cells")
endif()
# Grid in hundredths of a pixel, so that every size divides evenly enough.
set(w 3200)
set(h 2400)
set(body "")
foreach(cell IN LISTS cells)
  foreach(attr Col ColSpan Row RowSpan)
    string(REGEX MATCH " ${attr}=\"([0-9]+)\"" _ "${cell}")
    set(${attr} "${CMAKE_MATCH_1}")
  endforeach()
  math(EXPR x0 "${Col} * ${w} / ${cols} + 50")
  math(EXPR y0 "${Row} * ${h} / ${rows} + 50")
  math(EXPR x1 "(${Col} + ${ColSpan}) * ${w} / ${cols} - 50")
  math(EXPR y1 "(${Row} + ${RowSpan}) * ${h} / ${rows} - 50")
  math(EXPR cw "${x1} - ${x0}")
  math(EXPR ch "${y1} - ${y0}")
  string(APPEND body "  <rect x=\"${x0}\" y=\"${y0}\" width=\"${cw}\" height=\"${ch}\"/>\n")
endforeach()
file(WRITE "${OUT}"
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"24\" viewBox=\"0 0 ${w} ${h}\">\n"
  " <g fill=\"#2b2f33\" stroke=\"#8d969e\" stroke-width=\"100\">\n${body} </g>\n</svg>\n")
