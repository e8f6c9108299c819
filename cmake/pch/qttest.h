// Qt Test's most read headers, for the client's test sources
// (cmake/OrvPch.cmake). They read QT_GUI_LIB, QT_WIDGETS_LIB and
// QT_TESTCASE_BUILDDIR: only a holder built with its users' definitions, one
// per test folder, may hold them.
#pragma once

#include <QSignalSpy>
#include <QTest>
