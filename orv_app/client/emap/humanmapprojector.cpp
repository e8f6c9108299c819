/*
 * Keeps one homography per channel and uses it to place detected people on the map.
 * loadCalibration() fills the table from calibration JSON; projectPoint() and projectFacePoint()
 * each derive a foot position from a box and share projectFoot() for the lookup, projection and
 * range check. (-1, -1) means there is no position to show.
 */
#include "humanmapprojector.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

HumanMapProjector::HumanMapProjector(QObject* parent) : QObject(parent) {}

// Empty JSON or a document not marked enabled removes the channel's calibration. JSON that fails
// to parse, or an enabled document without nine matrix values, leaves the earlier one in use.
void HumanMapProjector::loadCalibration(const QString& channelID, const QString& calibrationJSON)
{
    if (channelID.isEmpty() || calibrationJSON.isEmpty()) {
        removeCalibration(channelID);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(calibrationJSON.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "HumanMapProjector: failed to parse calibration for" << channelID << error.errorString();
        return;
    }
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("enabled")).toBool(false)) {
        removeCalibration(channelID);
        return;
    }
    const QJsonArray matrix = o.value(QStringLiteral("homographyMatrix")).toArray();
    if (matrix.size() != 9) {
        qWarning() << "HumanMapProjector: invalid homography matrix size for" << channelID;
        return;
    }
    ChannelCalibration c;
    for (int i = 0; i < 9; ++i)
        c.homography[i] = matrix.at(i).toDouble();
    c.enabled = true;
    m_calibrations.insert(channelID, c);
    qDebug() << "HumanMapProjector: loaded calibration for" << channelID;
}

void HumanMapProjector::removeCalibration(const QString& channelID)
{
    m_calibrations.remove(channelID);
}

bool HumanMapProjector::hasCalibration(const QString& channelID) const
{
    return m_calibrations.contains(channelID);
}

void HumanMapProjector::clearAll()
{
    m_calibrations.clear();
}

QPointF HumanMapProjector::projectFoot(const QString& channelID, double fx, double fy) const
{
    const auto it = m_calibrations.constFind(channelID);
    if (it == m_calibrations.constEnd() || !it->enabled)
        return {-1.0, -1.0};
    const std::array<double, 9>& h = it->homography;
    const double w = h[6] * fx + h[7] * fy + h[8];
    if (std::fabs(w) < 1e-12)
        return {-1.0, -1.0};
    const double mx = (h[0] * fx + h[1] * fy + h[2]) / w;
    const double my = (h[3] * fx + h[4] * fy + h[5]) / w;
    // Written so that a NaN is off the map as well.
    if (!(mx >= -0.05 && mx <= 1.05 && my >= -0.05 && my <= 1.05))
        return {-1.0, -1.0};
    return {std::clamp(mx, 0.0, 1.0), std::clamp(my, 0.0, 1.0)};
}

QPointF HumanMapProjector::projectPoint(const QString& channelID, double bboxX, double bboxY, double bboxW,
                                        double bboxH) const
{
    return projectFoot(channelID, bboxX + bboxW * 0.5, bboxY + bboxH);
}

QPointF HumanMapProjector::projectFacePoint(const QString& channelID, double faceX, double faceY, double faceW,
                                            double faceH) const
{
    // The feet are estimated at six face heights below the top of the face and kept inside the
    // picture. A face at y 0.2 with height 0.05 gives 0.5; at 0.5 with height 0.1 the sum 1.1 is
    // limited to 1.0.
    return projectFoot(channelID, faceX + faceW * 0.5, std::clamp(faceY + 6.0 * faceH, 0.0, 1.0));
}
