#pragma once
// Machine checks made before the client builds its real application object.

#include <QMap>
#include <QString>
#include <QStringList>

// Whether the client may start on this machine. Runs inside the temporary
// application (GUI thread). Unless Qt Quick is forced to the software scene
// graph, OpenGL 2.1 or OpenGL ES is required; a graphics card or processor on
// the "Render" list of exceptionList.xml beside the program asks the user
// whether to go on. Shows its own boxes; false means the client must end.
// On a platform without a screen (offscreen, minimal) nobody could answer a
// box, so the reason is logged as critical instead and the answer to the
// out-of-date question is "go on".
bool checkStartupEnvironment(const QStringList& arguments);

// The reasons checkStartupEnvironment tests, split out so that each rule can
// be checked alone. Empty text: nothing wrong.
QString checkOpenGLVersion();
QString checkWindowsVersion();
// The out-of-date warning for the given renderer and processor brand against
// the "Render" list of the exception file at `exceptionListPath`; empty when
// nothing matches or the list is missing (debug "No gpu warning list").
QString graphicCardWarning(const QString& exceptionListPath, const QString& glRenderer, const QString& cpuBrand);

// The processor brand string, trimmed; empty when the processor has none.
QString cpuBrandString();

// GL_VENDOR and GL_RENDERER of a default context; both left unchanged when no
// context can be made. Needs a QGuiApplication.
void readOpenGLVendorAndRenderer(QString& vendor, QString& renderer);
