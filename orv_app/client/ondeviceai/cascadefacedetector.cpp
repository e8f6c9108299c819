#include "ondeviceai/cascadefacedetector.h"

#include <QDebug>
#include <QFileInfo>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cmath>

#ifndef ORV_FACE_CASCADE_FILE
#define ORV_FACE_CASCADE_FILE ""
#endif

struct CascadeFaceDetector::State {
    cv::CascadeClassifier classifier;
    double lastStageThreshold = 0;
};

CascadeFaceDetector::CascadeFaceDetector(QString cascadeFile)
    : m_file(cascadeFile.isEmpty() ? defaultCascadeFile() : std::move(cascadeFile))
{
}

CascadeFaceDetector::~CascadeFaceDetector() = default;

QString CascadeFaceDetector::defaultCascadeFile()
{
    return QStringLiteral(ORV_FACE_CASCADE_FILE);
}

bool CascadeFaceDetector::init()
{
    if (m_state)
        return true;
    singleThreadedOpenCv();
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile()) {
        qWarning().noquote() << "CascadeFaceDetector: no cascade file" << m_file;
        return false;
    }
    auto state = std::make_unique<State>();
    try {
        if (!state->classifier.load(m_file.toStdString())) {
            qWarning().noquote() << "CascadeFaceDetector: cannot load" << m_file;
            return false;
        }
    } catch (const cv::Exception& e) {
        qWarning().noquote() << "CascadeFaceDetector: cannot load" << m_file << e.what();
        return false;
    }
    // A face passes the cascade when its last stage's sum reaches that
    // stage's threshold: the score is taken relative to it.
    try {
        cv::FileStorage fs(m_file.toStdString(), cv::FileStorage::READ);
        const cv::FileNode stages = fs["cascade"]["stages"];
        if (stages.isSeq() && stages.size() > 0)
            state->lastStageThreshold = double(stages[int(stages.size()) - 1]["stageThreshold"]);
    } catch (const cv::Exception&) {
        // An old-format cascade: weights are taken as they are.
    }
    m_state = std::move(state);
    return true;
}

float CascadeFaceDetector::scoreOfWeight(double margin)
{
    // Our mapping: a logistic of how far the last stage's sum passed its
    // threshold. Everything the cascade accepts scores at least one half
    // (the export's threshold); the frontal cascade's faces pass by 0..4,
    // which gives 0.5..0.98.
    return float(1.0 / (1.0 + std::exp(-margin)));
}

QList<DetectedFace> CascadeFaceDetector::detect(const QImage& image, float scoreThreshold)
{
    QList<DetectedFace> faces;
    if (!m_state || image.isNull() || image.width() <= 3 || image.height() <= 3)
        return faces;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return faces;
    // Rows of the QImage are padded to 4 bytes: the matrix keeps its stride.
    const cv::Mat full(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    const int longSide = std::max(grey.width(), grey.height());
    const double scale = longSide > kMaxSide ? double(kMaxSide) / longSide : 1.0;
    cv::Mat small;
    if (scale < 1.0)
        cv::resize(full, small, cv::Size(), scale, scale, cv::INTER_AREA);
    else
        small = full;
    cv::Mat equalised;
    cv::equalizeHist(small, equalised);

    std::vector<cv::Rect> boxes;
    std::vector<int> levels;
    std::vector<double> weights;
    // Scale steps of 1.2 from 24 px up: half the time of 1.1 from 20 px,
    // and a face smaller than 24 px of 640 hardly needs hiding.
    try {
        m_state->classifier.detectMultiScale(equalised, boxes, levels, weights, 1.2, 3, 0, cv::Size(24, 24),
                                             cv::Size(), true);
    } catch (const cv::Exception& e) {
        qWarning().noquote() << "CascadeFaceDetector: detection failed" << e.what();
        return faces;
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        const float score = scoreOfWeight((i < weights.size() ? weights[i] : 0.0) - m_state->lastStageThreshold);
        if (score < scoreThreshold)
            continue;
        const cv::Rect& b = boxes[i];
        DetectedFace face;
        face.rect = QRectF(b.x / scale, b.y / scale, b.width / scale, b.height / scale);
        face.score = score;
        faces << face;
    }
    sortFacesByScore(faces);
    return faces;
}
