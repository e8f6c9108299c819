// Qt Test's signal spy, for the test sources of Qt programs
// (cmake/OrvPch.cmake). Not QtTest itself: it reads QT_GUI_LIB and
// QT_WIDGETS_LIB, which differ from program to program.
#pragma once

#include <QSignalSpy>
