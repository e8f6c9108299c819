#pragma once
// Opens a camera's own web page (its configuration interface) from the
// screens' "Camera home page" entries, through the platform's URL opener.
#include <QObject>
#include <QString>
#include <QUrl>

class QArdunChannel;

class ZoltCameraWebPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUse READ canUse CONSTANT)
public:
    explicit ZoltCameraWebPage(QObject* parent = nullptr) : QObject(parent) {}
    bool canUse() const { return true; }
    // Opens the page of the camera the data service knows by that id: through
    // the server's reverse proxy when it offers one (getCameraProxyUrl), else
    // the camera's own address; an unknown camera, or one without its network
    // information, opens nothing.
    Q_INVOKABLE void openCameraWebPage(const QString& strChannelID);
    // The page's address: scheme, host and port only (the host encoded as
    // URLs carry it); never the camera's or the session's credentials. An
    // invalid URL when the camera gives no usable address.
    static QUrl cameraPageUrl(const QArdunChannel* channel);
};
