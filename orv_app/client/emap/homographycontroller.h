#pragma once

// Image-to-map calibration of one camera: the operator clicks point pairs (a
// spot on the camera picture and the same spot on the e-map, both normalised
// 0..1) and the controller fits the plane homography with a Hartley-normalised
// direct linear transform, reports its mean reprojection error (in map
// fractions) and keeps it as the calibration document stored in the camera's
// e-map icon. GUI thread only. (-1, -1) is the no-result point.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <array>

class HomographyController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList imagePoints READ imagePointList NOTIFY pointsChanged)
    Q_PROPERTY(QVariantList mapPoints READ mapPointList NOTIFY pointsChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointsChanged)
    Q_PROPERTY(double reprojectionError READ reprojectionError NOTIFY computed)
    Q_PROPERTY(bool isValid READ isValid NOTIFY computed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY computed)

public:
    using Matrix = std::array<double, 9>; // row-major h0..h8

    explicit HomographyController(QObject* parent = nullptr);

    QVariantList imagePointList() const;
    QVariantList mapPointList() const;
    int pointCount() const { return int(m_imagePoints.size()); }
    double reprojectionError() const { return m_reprojectionError; }
    bool isValid() const { return m_isValid; }
    QString errorMessage() const { return m_errorMessage; }
    const Matrix& homography() const { return m_homography; }

    Q_INVOKABLE void addPointPair(QPointF imagePoint, QPointF mapPoint);
    Q_INVOKABLE void removePointPair(int index);
    Q_INVOKABLE void undoLastPoint();
    Q_INVOKABLE void reset();
    Q_INVOKABLE bool compute();
    Q_INVOKABLE QPointF testProjection(QPointF imagePoint) const;
    Q_INVOKABLE QPointF projectFootpoint(QRectF bbox) const;
    Q_INVOKABLE QString serialize() const;
    Q_INVOKABLE bool deserialize(const QString& json);

    // The solver on its own: false when it finds no usable homography.
    static bool solveHomography(const QList<QPointF>& imagePoints, const QList<QPointF>& mapPoints, Matrix& out);
    // The message for a mean error: "Low accuracy..." above 0.05, else empty.
    static QString accuracyMessage(double meanError);
    // (-1, -1) when |w| < 1e-12.
    static QPointF project(const Matrix& h, QPointF p);

signals:
    void pointsChanged();
    void computed();

private:
    QList<QPointF> m_imagePoints;
    QList<QPointF> m_mapPoints;
    Matrix m_homography{};
    double m_reprojectionError = 0.0;
    bool m_isValid = false;
    QString m_errorMessage;
};
