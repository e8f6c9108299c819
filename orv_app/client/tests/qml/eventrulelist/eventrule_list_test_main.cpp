// Runner of the rule list page's Qt Quick tests, with the controls tests'
// doubles of the root-context objects.
#include "../controls/qmltestdoubles.h"

#include <QtQuickTest/quicktest.h>

class EventRuleListTestSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        publishQmlDoubles(engine, QStringLiteral(QUICK_TEST_DOUBLES_DIR));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(eventrulelist, EventRuleListTestSetup)

#include "eventrule_list_test_main.moc"
