// The Gui, QML, Quick and Network headers the client's sources read most
// (cmake/OrvPch.cmake). Read without the modules' QT_*_LIB definitions,
// which these headers do not look at.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
