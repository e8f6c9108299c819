# Build-time script: draws the seven frames of the busy spinner that a modal
# popup shows while it works (loading_1.svg ... loading_7.svg).
#
#   cmake -DOUTDIR=<folder> -P spinner.cmake
#
# Eight dots on a circle, fading round; each frame turns the ring by a
# seventh of a turn.
set(dots "12,3" "18.36,5.64" "21,12" "18.36,18.36" "12,21" "5.64,18.36" "3,12" "5.64,5.64")
set(opacity 1 0.85 0.7 0.58 0.46 0.36 0.28 0.2)
foreach(frame RANGE 1 7)
  math(EXPR angle "(${frame} - 1) * 360 / 7")
  set(body "")
  foreach(i RANGE 0 7)
    list(GET dots ${i} d)
    list(GET opacity ${i} o)
    string(REPLACE "," ";" xy "${d}")
    list(GET xy 0 x)
    list(GET xy 1 y)
    string(APPEND body "  <circle cx=\"${x}\" cy=\"${y}\" r=\"2.2\" fill-opacity=\"${o}\"/>\n")
  endforeach()
  file(WRITE "${OUTDIR}/loading_${frame}.svg"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">\n"
    " <g fill=\"#ffffff\" transform=\"rotate(${angle} 12 12)\">\n${body} </g>\n</svg>\n")
endforeach()
