// ZoltDewarpPreview: a still panorama of a fisheye camera for the dewarp
// settings popup. It fetches a snapshot, keeps it as a JPEG file, dewarps it
// on the processor with the fisheye library and the lens values being edited
// (on the global thread pool), keeps the panorama as a second JPEG file and
// reports both as local file URLs. Only the newest pair of files is kept; the
// rest go when replaced and when the object goes.
#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class ZoltDewarpPreview : public QObject {
    Q_OBJECT
public:
    explicit ZoltDewarpPreview(QObject* parent = nullptr);
    // Waits (bounded) for running dewarps, then removes the files it made.
    ~ZoltDewarpPreview() override;

    // mountType: the camera's numbering (1 wall, 2 ceiling, 3 table).
    Q_INVOKABLE void generatePanorama(QString sourceImageUrl, int mountType, double radiusX, double radiusY,
                                      double latitude, double excludedRatio);

    // The fisheye library's full panorama of an image; null on any failure.
    static QImage dewarpPanorama(const QImage& source, int mountType, float radiusX, float radiusY, float latitude,
                                 float excludedRatio);
    QString folder() const { return m_folder; }
    // The preview files this object holds now.
    QStringList heldFiles() const;

signals:
    void originalImageReady(QString filePath);
    void previewReady(QString filePath);
    void previewError(QString reason);

private:
    struct Shared;

    QString m_folder;
    // What the pool work reaches through (and the newest pair of files): it
    // outlives the object while work runs, and is cut off from it when the
    // object goes.
    std::shared_ptr<Shared> m_shared;
};
