#pragma once

// The image-to-map homographies of one e-map's cameras (from their calibration
// documents) and the projection of a camera's detection box onto the e-map.
// GUI thread only; no properties or signals. (-1, -1) is the no-result point.

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>

#include <array>

class HumanMapProjector : public QObject {
    Q_OBJECT
public:
    struct ChannelCalibration {
        std::array<double, 9> homography{};
        bool enabled = true;
    };

    explicit HumanMapProjector(QObject* parent = nullptr);

    // Empty id or document, or "enabled" false or missing, removes the entry;
    // an unreadable document or a matrix of other than 9 values keeps it.
    Q_INVOKABLE void loadCalibration(const QString& channelID, const QString& calibrationJSON);
    Q_INVOKABLE void removeCalibration(const QString& channelID);
    Q_INVOKABLE bool hasCalibration(const QString& channelID) const;
    Q_INVOKABLE void clearAll();
    // The bottom centre of a person box on the map.
    Q_INVOKABLE QPointF projectPoint(const QString& channelID, double bboxX, double bboxY, double bboxW,
                                     double bboxH) const;
    // The feet estimated six face heights below the face's top.
    Q_INVOKABLE QPointF projectFacePoint(const QString& channelID, double faceX, double faceY, double faceW,
                                         double faceH) const;

private:
    QPointF projectFoot(const QString& channelID, double fx, double fy) const;

    QHash<QString, ChannelCalibration> m_calibrations;
};
