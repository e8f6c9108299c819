#!/bin/sh
# Refreshes the translation sources from the texts the documents wrap in
# qsTr; translators fill them in with Qt Linguist. Texts no longer used are
# dropped. The build compiles each file into the program's resources.
set -e
here=$(cd "$(dirname "$0")" && pwd)
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
ts=
for lang in zh_CN zh_TW de cs da el fi es en fa fr hu it ja ko nl nb pl pt ru ro th sv tr vi; do
  ts="$ts $here/opc_$lang.ts"
done
# shellcheck disable=SC2086
"$lupdate" -silent -no-obsolete -locations none -extensions qml,js "$here/.." -ts $ts
