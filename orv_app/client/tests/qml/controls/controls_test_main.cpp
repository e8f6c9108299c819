// Runner of the Qt Quick tests of the common controls and dialogs. The
// controls read the root-context objects globalData, setting, dataService,
// voiceInputHelper and searchLanManager; the tests publish QML doubles of
// them here, because the real objects need the local database, the user
// settings store, a server connection and the network. Each test file gets
// its own engine, hence its own doubles.
#include "qmltestdoubles.h"

#include <QtQuickTest/quicktest.h>

class ControlsTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_SOURCE_DIR "/doubles"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(controls, ControlsTestSetup)

#include "controls_test_main.moc"
