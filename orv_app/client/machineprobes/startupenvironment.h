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
bool checkRequirements(const QStringList& arguments);

// The reasons checkRequirements tests, split out so that each rule can
// be checked alone. Empty text: nothing wrong.
QString checkOpenGLVersion();
QString checkWindowsVersion();
// exceptionList.xml: list type (Render, Decode, DECODE_H265) -> entry kind
// (IntegratedGraphic: patterns against the processor brand; Graphic: against
// the OpenGL renderer) -> lower-cased "gpu_name" -> lower-cased patterns in
// file order (entries of one name merge). Missing or malformed: empty.
enum { kListRender = 0, kListDecode = 1, kListDecodeH265 = 2 };
enum { kKindIntegratedGraphic = 0, kKindGraphic = 1 };
using ExceptionListMap = QMap<int, QMap<int, QMap<QString, QStringList>>>;
ExceptionListMap readExceptionList(const QString& path);

// The process-wide list (GUI thread): read from beside the program, or from
// the path set here (tests; resets the list and the cached decode answer).
void setExceptionListPath(const QString& path);
// Replaces the OpenGL renderer the decode and warning checks read (tests).
void setOpenGLRendererForChecks(const QString& glRenderer);
// (Re)reads the process-wide list.
void loadExceptionList();

// The out-of-date warning for this machine's renderer and processor against
// the Render list; empty when nothing matches or the list is missing (debug
// "No gpu warning list"). The three-argument form reads the file at
// `exceptionListPath` for the given renderer and processor brand.
QString graphicCardWarning();
QString graphicCardWarning(const QString& exceptionListPath, const QString& glRenderer, const QString& cpuBrand);

// Whether the renderer contains a match of a Decode (DECODE_H265) Graphic
// entry's name taken as a pattern. The first answer is kept for the process;
// the H.265 answer is computed on every call.
bool isGpuDecodeBlackListed();
bool isGpuHevcDecodeBlackListed();

// The processor brand string, trimmed; empty when the processor has none.
QString cpuBrandString();

// GL_VENDOR and GL_RENDERER of a default context; both left unchanged when no
// context can be made. Needs a QGuiApplication.
void openGLStrings(QString& vendor, QString& renderer);
