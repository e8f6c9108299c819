#pragma once
// Per-screen scale factors (QT_SCREEN_SCALE_FACTORS), worked out in a
// temporary application that exists only to list the screens and to run the
// start-up environment check.

#include <QList>
#include <QString>
#include <QStringList>

// Automatic factors: logical DPI / 96 per screen with one decimal. Returned
// (joined by ";") only when a screen's ratio exceeds 1.09; else empty.
QString autoScaleFactors(const QList<qreal>& logicalDpis);

// `factor` once per screen, joined by ";".
QString repeatedScaleFactor(const QString& factor, int screenCount);

// The factors to set, highest precedence first: `dpiSwitch` ("-dpi=" value),
// `iniScale` when not "0.0" (empty means the key is missing), the automatic
// factors. Empty: leave Qt's own handling.
QString chooseScaleFactors(const QList<qreal>& logicalDpis, const QString& iniScale, const QString& dpiSwitch);

// The fourth start-up step: temporary application with the client's identity,
// "-screen=" GPU preference, scale factors, the environment check. Returns
// false when the check refused (the caller ends with -1).
bool runTemporaryApplicationPhase(int& argc, char** argv);

// Identity of the client application, shared by the temporary and the real
// application so that both resolve the same data folder.
void applyClientIdentity();
