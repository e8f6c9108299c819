// Runner of the rule editor's Qt Quick tests. The script libraries take what
// they read as arguments; the pages read the root-context objects
// (globalData, setting, dataService, ...), published here as the controls
// tests' doubles. Each test file gets its own engine, hence its own doubles.
#include "../controls/qmltestdoubles.h"

#include <QtQuickTest/quicktest.h>

class RuleEditorTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(serverconfig_ruleeditor, RuleEditorTestSetup)

#include "ruleeditor_test_main.moc"
