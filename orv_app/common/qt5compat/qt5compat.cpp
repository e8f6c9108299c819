/*
 * Fills the QML type registry so that Qt 5 import lines resolve under Qt 6. An alias takes two
 * steps: its minor versions are registered as a module, then an automatic import ties that module
 * to the one that supplies the types.
 */
#include "qt5compat.h"

#include <QString>
#include <QUrl>
#include <QtQml>

namespace orv::registry {

void registerQt5CompatModules()
{
    for (int minor : {0, 10, 12})
        qmlRegisterModule("QtGraphicalEffects", 1, minor);
    qmlRegisterModuleImport("QtGraphicalEffects", 1, "Qt5Compat.GraphicalEffects");

    for (int minor : {0, 7, 10})
        qmlRegisterModule("QtWebEngine", 1, minor);
    qmlRegisterModuleImport("QtWebEngine", 1, "QtWebEngine", QQmlModuleImportLatest);

    for (int minor : {0, 8})
        qmlRegisterModule("QtMultimedia", 5, minor);
    qmlRegisterModuleImport("QtMultimedia", 5, "QtMultimedia");

    qmlRegisterModule("QtQuick.XmlListModel", 2, 0);
    qmlRegisterModuleImport("QtQuick.XmlListModel", 2, "QtQml.XmlListModel");

    // VisualDataGroup is a Qt 5 name that every document importing QtQuick
    // may use; it resolves through an implicit import of ZoltCompat.QtQuick.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/compat/VisualDataGroup.qml")), "ZoltCompat.QtQuick", 1, 0,
                    "VisualDataGroup");
    qmlRegisterModule("ZoltCompat.QtQuick", 1, 0);
    // QQmlModuleImportModuleAny ties the import to QtQuick whatever major version a document asks
    // for.
    qmlRegisterModuleImport("QtQuick", QQmlModuleImportModuleAny, "ZoltCompat.QtQuick", 1);

    // XmlRole is added to the aliased 2.0 module itself, beside the types that come from
    // QtQml.XmlListModel.
    qmlRegisterType(QUrl(QStringLiteral("qrc:/compat/XmlRole.qml")), "QtQuick.XmlListModel", 2, 0, "XmlRole");

    for (int minor : {0, 2})
        qmlRegisterModule("QtQuick.Dialogs", 1, minor);
    qmlRegisterModuleImport("QtQuick.Dialogs", 1, "QtQuick.Dialogs");
}

} // namespace orv::registry
