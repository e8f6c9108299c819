#pragma once
// What the data operations' tests with a QML stand-in of the main frame
// share: the object made from QML text, and what its recorded calls held.

#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>

namespace orvtest {

// The object `qml` makes on `engine`; null, with the component's errors in
// `errors`, when it makes none.
inline std::unique_ptr<QObject> qmlObject(QQmlEngine& engine, const char* qml, std::string* errors)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object && errors)
        *errors = component.errorString().toStdString();
    return object;
}

// One recorded call's arguments (a QML array) as compact JSON text.
inline std::string compactJson(const QVariant& list)
{
    return QJsonDocument(QJsonArray::fromVariantList(list.toList())).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace orvtest
