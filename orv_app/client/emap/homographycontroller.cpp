/*
 * Collects image and map point pairs, fits the homography between them and converts it to and from
 * JSON. compute() passes the pairs to solveHomography(), which normalises them, adds up a 9 x 9
 * matrix and takes the eigenvector of its smallest eigenvalue; project() then measures the error.
 * The two point lists are matched by index, so an edit must change both. m_isValid decides whether
 * the projection methods use the stored matrix, and computed() tells the views that the result or
 * message may have changed.
 */
#include "homographycontroller.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

using Mat9 = std::array<std::array<double, 9>, 9>;

// Bounds the work when rounding keeps the off-diagonal values above the threshold; the solver then
// uses the approximation reached so far.
constexpr int kMaxRotations = 100;

struct Normalisation {
    double sx = 1, sy = 1, tx = 0, ty = 0;
};

// Finds the scale and shift that move the centroid to the origin and make the mean distance from
// it the square root of 2. This keeps the terms of the linear system similar in size. For the
// corners of the unit square the centroid is (0.5, 0.5) and the mean distance 0.7071, so s = 2 and
// both shifts are -1: the corners land on -1 and 1.
Normalisation normalizePoints(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double cx = 0, cy = 0;
    for (const QPointF& p : points) {
        cx += p.x();
        cy += p.y();
    }
    cx /= points.size();
    cy /= points.size();
    double d = 0;
    for (const QPointF& p : points)
        d += std::hypot(p.x() - cx, p.y() - cy);
    d /= points.size();
    // When all points coincide the mean distance is 0, so the scale stays 1 instead of dividing by
    // zero.
    const double s = d > 1e-12 ? 1.4142135623730951 / d : 1.0;
    return {s, s, -s * cx, -s * cy};
}

// Classic Jacobi on the symmetric 9 x 9 matrix, capped at 100 rotations; the
// eigenvector of the smallest diagonal value left.
std::array<double, 9> solveSmallestEigenvector(const Mat9& m)
{
    Mat9 a = m;
    Mat9 v{};
    // v starts as the identity and collects the rotations, so its columns end up as the
    // eigenvectors.
    for (int i = 0; i < 9; ++i)
        v[i][i] = 1.0;
    for (int rotations = 0; rotations < kMaxRotations; ++rotations) {
        int p = 0, q = 1;
        double largest = 0.0;
        // The matrix is symmetric, so searching above the diagonal is enough to find the largest
        // off-diagonal value.
        for (int i = 0; i < 8; ++i)
            for (int j = i + 1; j < 9; ++j)
                if (std::fabs(a[i][j]) > largest) {
                    largest = std::fabs(a[i][j]);
                    p = i;
                    q = j;
                }
        if (largest < 1e-14)
            break;
        // This angle turns a[p][q] into zero. With equal diagonal values it is 45 degrees, pi / 4.
        const double theta = std::fabs(a[p][p] - a[q][q]) < 1e-15
                                 ? 0.7853981633974483
                                 : 0.5 * std::atan2(2.0 * a[p][q], a[p][p] - a[q][q]);
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // Both new rows are worked out before either is stored, since each needs the old values of
        // the other.
        std::array<double, 9> P, Q;
        for (int j = 0; j < 9; ++j) {
            P[j] = c * a[p][j] + s * a[q][j];
            Q[j] = c * a[q][j] - s * a[p][j];
        }
        for (int j = 0; j < 9; ++j) {
            a[p][j] = a[j][p] = P[j];
            a[q][j] = a[j][q] = Q[j];
        }
        // The four entries where rows and columns p and q cross need the rotation from both sides.
        // The loop above applied only one, so they are overwritten here.
        a[p][p] = c * P[p] + s * P[q];
        a[q][q] = c * Q[q] - s * Q[p];
        a[p][q] = a[q][p] = 0.0;
        for (int k = 0; k < 9; ++k) {
            const double vp = v[k][p];
            const double vq = v[k][q];
            v[k][p] = c * vp + s * vq;
            v[k][q] = c * vq - s * vp;
        }
    }
    int k = 0;
    for (int i = 1; i < 9; ++i)
        if (a[i][i] < a[k][k])
            k = i;
    std::array<double, 9> out;
    for (int i = 0; i < 9; ++i)
        out[i] = v[i][k];
    return out;
}

QJsonArray pointArray(const QList<QPointF>& points)
{
    QJsonArray a;
    for (const QPointF& p : points)
        a.append(QJsonArray{p.x(), p.y()});
    return a;
}

// Entries that are not arrays of at least two values are skipped, which can leave the two lists of
// a document with different lengths.
QList<QPointF> readPoints(const QJsonValue& value)
{
    QList<QPointF> out;
    for (const QJsonValue& e : value.toArray()) {
        const QJsonArray pair = e.toArray();
        if (e.isArray() && pair.size() >= 2)
            out.append(QPointF(pair.at(0).toDouble(), pair.at(1).toDouble()));
    }
    return out;
}

QVariantList variantPoints(const QList<QPointF>& points)
{
    QVariantList out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.append(QVariant(p));
    return out;
}

} // namespace

HomographyController::HomographyController(QObject* parent) : QObject(parent) {}

QVariantList HomographyController::imagePointList() const { return variantPoints(m_imagePoints); }
QVariantList HomographyController::mapPointList() const { return variantPoints(m_mapPoints); }

// A pair is a duplicate only when all four coordinates match within 1e-6; the same image spot with
// another map spot is accepted. The fit stays as it was until compute() runs.
void HomographyController::addPointPair(QPointF imagePoint, QPointF mapPoint)
{
    for (int i = 0; i < m_imagePoints.size(); ++i) {
        const QPointF& a = m_imagePoints[i];
        const QPointF& b = m_mapPoints[i];
        if (std::fabs(a.x() - imagePoint.x()) < 1e-6 && std::fabs(a.y() - imagePoint.y()) < 1e-6 &&
            std::fabs(b.x() - mapPoint.x()) < 1e-6 && std::fabs(b.y() - mapPoint.y()) < 1e-6) {
            qWarning() << "HomographyController: ignoring duplicate point pair" << imagePoint << mapPoint;
            return;
        }
    }
    m_imagePoints.append(imagePoint);
    m_mapPoints.append(mapPoint);
    emit pointsChanged();
}

void HomographyController::removePointPair(int index)
{
    if (index < 0 || index >= pointCount())
        return;
    m_imagePoints.removeAt(index);
    m_mapPoints.removeAt(index);
    emit pointsChanged();
}

// Going from 5 pairs to 4 fits again at once. Going from 4 to 3 leaves too few, so a valid result
// is cleared and announced.
void HomographyController::undoLastPoint()
{
    if (m_imagePoints.isEmpty())
        return;
    m_imagePoints.removeLast();
    m_mapPoints.removeLast();
    emit pointsChanged();
    if (pointCount() > 3) {
        compute();
    } else if (m_isValid) {
        m_isValid = false;
        m_homography.fill(0.0);
        m_reprojectionError = 0.0;
        m_errorMessage.clear();
        emit computed();
    }
}

void HomographyController::reset()
{
    m_imagePoints.clear();
    m_mapPoints.clear();
    m_homography.fill(0.0);
    m_reprojectionError = 0.0;
    m_isValid = false;
    m_errorMessage.clear();
    emit pointsChanged();
    emit computed();
}

QPointF HomographyController::project(const Matrix& h, QPointF p)
{
    // w is the perspective divisor. Near zero the point maps towards infinity, hence the no-result
    // point.
    const double w = h[6] * p.x() + h[7] * p.y() + h[8];
    if (std::fabs(w) < 1e-12)
        return {-1.0, -1.0};
    return {(h[0] * p.x() + h[1] * p.y() + h[2]) / w, (h[3] * p.x() + h[4] * p.y() + h[5]) / w};
}

bool HomographyController::solveHomography(const QList<QPointF>& imagePoints, const QList<QPointF>& mapPoints,
                                           Matrix& out)
{
    // Each pair gives two equations and a homography has eight degrees of freedom, so four pairs
    // are the minimum.
    const int n = int(std::min(imagePoints.size(), mapPoints.size()));
    if (n < 4)
        return false;
    // A pair with a non-finite coordinate (a click on a picture of no size)
    // would leave a homography that projects everything to NaN.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(imagePoints[i].x()) || !std::isfinite(imagePoints[i].y()) ||
            !std::isfinite(mapPoints[i].x()) || !std::isfinite(mapPoints[i].y()))
            return false;
    const Normalisation t1 = normalizePoints(imagePoints.mid(0, n));
    const Normalisation t2 = normalizePoints(mapPoints.mid(0, n));
    Mat9 m{};
    for (int i = 0; i < n; ++i) {
        const double x = t1.sx * imagePoints[i].x() + t1.tx;
        const double y = t1.sy * imagePoints[i].y() + t1.ty;
        const double u = t2.sx * mapPoints[i].x() + t2.tx;
        const double v = t2.sy * mapPoints[i].y() + t2.ty;
        // Each row is one equation whose product with h should be 0: r1 states v * w = h3 * x + h4
        // * y + h5, and r2 states u * w = h0 * x + h1 * y + h2, where w = h6 * x + h7 * y + h8.
        const double r1[9] = {0, 0, 0, -x, -y, -1, v * x, v * y, v};
        const double r2[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
        // Summing the outer products builds A^T x A directly, so its size stays 9 x 9 for any
        // number of pairs. Its smallest eigenvector is the unit h with the least squared residual.
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                m[a][b] += r1[a] * r1[b] + r2[a] * r2[b];
    }
    std::array<double, 9> h = solveSmallestEigenvector(m);
    double norm2 = 0;
    for (double c : h)
        norm2 += c * c;
    if (norm2 < 1e-20)
        return false;
    if (std::fabs(h[8]) > 1e-12) {
        const double d = h[8];
        for (double& c : h)
            c /= d;
    }
    // H = T2^-1 x Hn x T1.
    const double inv2sx = std::fabs(t2.sx) > 1e-12 ? 1.0 / t2.sx : 1.0;
    const double inv2sy = std::fabs(t2.sy) > 1e-12 ? 1.0 / t2.sy : 1.0;
    const double T1[3][3] = {{t1.sx, 0, t1.tx}, {0, t1.sy, t1.ty}, {0, 0, 1}};
    // Undoes u = s * x + t as x = u / s - t / s. With s = 2 and t = -1 that gives 0.5 * u + 0.5,
    // so -1 returns to 0 and 1 to 1.
    const double T2i[3][3] = {{inv2sx, 0, -t2.tx * inv2sx}, {0, inv2sy, -t2.ty * inv2sy}, {0, 0, 1}};
    double hn_t1[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            hn_t1[r][c] = h[r * 3] * T1[0][c] + h[r * 3 + 1] * T1[1][c] + h[r * 3 + 2] * T1[2][c];
    Matrix H;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            H[r * 3 + c] = T2i[r][0] * hn_t1[0][c] + T2i[r][1] * hn_t1[1][c] + T2i[r][2] * hn_t1[2][c];
    // A homography is defined only up to scale. Dividing by the last element fixes it at 1, unless
    // that element is practically zero.
    if (std::fabs(H[8]) > 1e-12) {
        const double d = H[8];
        for (double& c : H)
            c /= d;
    }
    out = H;
    return true;
}

QString HomographyController::accuracyMessage(double meanError)
{
    return meanError > 0.05 ? QStringLiteral("Low accuracy. Try adjusting point positions.") : QString();
}

// Both failures clear m_isValid but keep the previous matrix and error, so readers have to check
// isValid first. An accuracy warning is different: the fit remains valid and the method returns
// true.
bool HomographyController::compute()
{
    if (pointCount() < 4) {
        m_isValid = false;
        m_errorMessage = QStringLiteral("Need at least 4 point pairs.");
        emit computed();
        return false;
    }
    Matrix h;
    if (!solveHomography(m_imagePoints, m_mapPoints, h)) {
        m_isValid = false;
        m_errorMessage = QStringLiteral("Calibration failed. Please choose different point positions.");
        emit computed();
        return false;
    }
    m_homography = h;
    double sum = 0;
    for (int i = 0; i < pointCount(); ++i) {
        const QPointF p = project(h, m_imagePoints[i]);
        sum += std::hypot(p.x() - m_mapPoints[i].x(), p.y() - m_mapPoints[i].y());
    }
    // The mean distance is in normalised map units: 0.05 is 5 percent of the map's width for a
    // purely horizontal error.
    m_reprojectionError = sum / pointCount();
    m_isValid = true;
    m_errorMessage = accuracyMessage(m_reprojectionError);
    emit computed();
    return true;
}

QPointF HomographyController::testProjection(QPointF imagePoint) const
{
    return m_isValid ? project(m_homography, imagePoint) : QPointF(-1.0, -1.0);
}

QPointF HomographyController::projectFootpoint(QRectF bbox) const
{
    if (!m_isValid)
        return {-1.0, -1.0};
    // The middle of the box's bottom edge stands for the feet: a box at (0.4, 0.2) sized 0.2 x 0.5
    // gives (0.5, 0.7).
    return project(m_homography, QPointF(bbox.x() + bbox.width() * 0.5, bbox.y() + bbox.height()));
}

QString HomographyController::serialize() const
{
    QJsonArray matrix;
    for (double c : m_homography)
        matrix.append(c);
    // The matrix is written even when invalid; "enabled" carries the validity that deserialize()
    // reads back.
    const QJsonObject doc{
        {"calibratedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"enabled", m_isValid},
        {"homographyMatrix", matrix},
        {"imagePoints", pointArray(m_imagePoints)},
        {"mapPoints", pointArray(m_mapPoints)},
        {"reprojectionError", m_reprojectionError},
        {"version", 1},
    };
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

bool HomographyController::deserialize(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    const QJsonObject o = doc.object();
    // A missing or non-numeric version reads as 0 and is refused. The current points and matrix
    // are untouched on this path.
    if (error.error != QJsonParseError::NoError || o.value(QStringLiteral("version")).toInt(0) <= 0) {
        m_errorMessage = QStringLiteral("Failed to load saved calibration.");
        // The views show the message: tell them, as compute does.
        emit computed();
        return false;
    }
    m_imagePoints = readPoints(o.value(QStringLiteral("imagePoints")));
    m_mapPoints = readPoints(o.value(QStringLiteral("mapPoints")));
    // The lists are pairs by index: a document (server data) with lists of
    // unequal length keeps only the pairs both hold.
    if (m_imagePoints.size() != m_mapPoints.size()) {
        const qsizetype n = std::min(m_imagePoints.size(), m_mapPoints.size());
        qWarning() << "HomographyController: imagePoints and mapPoints differ in length (" << m_imagePoints.size()
                   << "and" << m_mapPoints.size() << "), keeping the first" << n << "pairs";
        m_imagePoints.resize(n);
        m_mapPoints.resize(n);
    }
    const QJsonArray matrix = o.value(QStringLiteral("homographyMatrix")).toArray();
    // The stored matrix is used as it is, without a new fit from the points. A missing "enabled"
    // counts as true here.
    if (o.value(QStringLiteral("homographyMatrix")).isArray() && matrix.size() == 9) {
        for (int i = 0; i < 9; ++i)
            m_homography[i] = matrix.at(i).toDouble();
        m_isValid = o.value(QStringLiteral("enabled")).toBool(true);
    } else {
        m_isValid = false;
    }
    m_reprojectionError = o.value(QStringLiteral("reprojectionError")).toDouble(0.0);
    emit pointsChanged();
    emit computed();
    return true;
}
