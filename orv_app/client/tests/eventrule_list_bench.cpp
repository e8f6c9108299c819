// Figures of the rule list's view computation over 1,000 rules held in the
// real rule model: no filter, a camera filter, a name search, and the two
// sorts, each as the page runs it after a refill. Prints milliseconds,
// median and worst of 50 rounds; times nothing as a test.
#include "benchtiming.h"

#include "serverobjects/qarduneventrule.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

namespace {

// Makes a 32-digit upper-case hexadecimal id, padded with zeros: camera(40) ends in 28.
QString camera(int i)
{
    return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    constexpr int kRules = 1000;
    QArdunEventRuleModel model;
    const qint64 base = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < kRules; ++i) {
        QVariantList events;
        // Rule i watches three neighbouring cameras, wrapping at 64: rule 62 has cameras 62, 63
        // and 0. The third id carries an extra "3" at its end.
        for (int e = 0; e < 3; ++e)
            events << QVariantMap{{"eventTypeCode", 536936448},
                                  {"sourceId", camera((i + e) % 64) + (e == 2 ? QStringLiteral("3") : QString())}};
        // 7919 shares no factor with 1000, so each number from 0 to 999 occurs once, out of order:
        // 0, 919, 838 and so on. Every third rule is a "gate", 334 in all.
        QVariantMap entry{{"GUID", QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0'))},
                          {"name", QStringLiteral("Rule %1 %2").arg((i * 7919) % kRules).arg(i % 3 ? "door" : "gate")},
                          {"events", events}};
        // Every fifth rule has no trigger time, so the sort also meets missing values. The minutes
        // are widened to 64 bits because up to 99999 * 60000 milliseconds overflows an int.
        if (i % 5)
            entry.insert("lastTriggerTime", base + qint64((i * 104729) % 100000) * 60000);
        model.appendRule(QArdunEventRule::fromJson(entry, &model));
    }
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The wrapper returns only the length, so no index list has to be converted for C++ inside the
    // timed call.
    component.setData("import QtQml\nimport \"qrc:/dialog/eventrule/EventRuleDialogLogic.js\" as Logic\n"
                      "QtObject { property var model\n"
                      "  function run(cams, search, column, order) {\n"
                      "    return Logic.computeFilteredIndices(model, cams, search, column, order).length } }",
                      QUrl(QStringLiteral("qrc:/eventrule_list_bench.qml")));
    // Null if the QML or the imported script fails to load. Declared after the engine, the object
    // is destroyed before it.
    std::unique_ptr<QObject> runner(component.create());
    if (!runner) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    runner->setProperty("model", QVariant::fromValue<QObject*>(&model));
    struct Case {
        const char* what;
        QStringList cameras;
        QString search;
        QString column;
        // 0 sorts ascending and 1 descending; an empty column keeps the model's order.
        int order;
    };
    const Case cases[] = {
        {"no filter, model order", {}, {}, {}, 0},
        {"camera filter (2 of 64 cameras)", {camera(5), camera(40)}, {}, {}, 0},
        {"name search \"door\"", {}, QStringLiteral("door"), {}, 0},
        {"sort by name, descending", {}, {}, QStringLiteral("name"), 1},
        {"sort by last detection, ascending", {}, {}, QStringLiteral("lastDetected"), 0},
        {"camera filter + search + last detection", {camera(5)}, QStringLiteral("gate"), QStringLiteral("lastDetected"), 1},
    };
    printf("rule list recompute over %d rules (50 rounds each)\n", kRules);
    for (const Case& c : cases) {
        int shown = 0;
        const orvtest::MsFigures f = orvtest::timeCalls(50, [&] {
            QVariant r;
            // Functions declared in QML take and return QVariant, so the arguments are wrapped to
            // match.
            QMetaObject::invokeMethod(runner.get(), "run", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, c.cameras),
                                      Q_ARG(QVariant, c.search), Q_ARG(QVariant, c.column), Q_ARG(QVariant, c.order));
            shown = r.toInt();
        });
        printf("  %-42s %4d rows  median %7.2f ms  worst %7.2f ms\n", c.what, shown, f.median, f.worst);
    }
    return 0;
}
