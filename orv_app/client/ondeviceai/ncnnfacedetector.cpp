/*
 * Finds faces in a picture with an ONNX network run by OpenCV's dnn module on the CPU. init() has
 * to succeed first; until then detect() returns an empty list. A picture is scaled, padded to
 * sides that are multiples of 32 and run through the network, and the outputs of three grid levels
 * are decoded into one list of boxes in padded-input pixels. Overlapping boxes are then dropped
 * and the survivors mapped back to pixels of the given picture.
 */
#include "ondeviceai/ncnnfacedetector.h"

#include <QDebug>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {
// Input pixels per grid cell at each level. The three arrays share one index, so a level's stride
// and blob names must stay at the same position.
constexpr int kStrides[3] = {8, 16, 32};
const char* const kScoreBlobs[3] = {"score_8", "score_16", "score_32"};
const char* const kBoxBlobs[3] = {"bbox_8", "bbox_16", "bbox_32"};
} // namespace

struct NcnnFaceDetector::State {
    cv::dnn::Net net;
};

NcnnFaceDetector::NcnnFaceDetector(int kind, QByteArray model) : m_kind(kind), m_model(std::move(model)) {}

NcnnFaceDetector::~NcnnFaceDetector() = default;

QByteArray NcnnFaceDetector::embeddedModel()
{
    // No trained network is shipped with this build.
    return {};
}

QString NcnnFaceDetector::name() const
{
    return m_kind == Cpu ? QStringLiteral("dnn-cpu") : QStringLiteral("dnn-vulkan");
}

bool NcnnFaceDetector::init()
{
    // A repeated call after success keeps the loaded network; after a failure the next call tries
    // again from the start.
    if (m_state)
        return true;
    if (m_kind != Cpu) {
        qInfo() << "NcnnFaceDetector: Vulkan not compiled in, skipping GPU backend";
        return false;
    }
    if (m_model.isEmpty()) {
        qInfo() << "NcnnFaceDetector: no embedded network";
        return false;
    }
    singleThreadedOpenCv();
    // Filled locally and moved into m_state only after the last check, since detect() takes a
    // non-null m_state to mean a usable network.
    auto state = std::make_unique<State>();
    try {
        state->net = cv::dnn::readNetFromONNX(m_model.constData(), size_t(m_model.size()));
    } catch (const cv::Exception& e) {
        qWarning().noquote() << "NcnnFaceDetector: failed to load param, ret =" << e.code << e.what();
        return false;
    }
    if (state->net.empty()) {
        qWarning() << "NcnnFaceDetector: failed to load param, ret = -1";
        return false;
    }
    // The weights come with the description: a network without the score
    // and box outputs (or with weights the importer could not place) cannot
    // detect and leaves the backend unloaded.
    const std::vector<std::string> names = state->net.getUnconnectedOutLayersNames();
    for (int level = 0; level < 3; ++level) {
        for (const char* blob : {kScoreBlobs[level], kBoxBlobs[level]}) {
            if (std::find(names.begin(), names.end(), blob) == names.end()) {
                qWarning() << "NcnnFaceDetector: failed to load model, missing output" << blob;
                return false;
            }
        }
    }
    state->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    state->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    m_state = std::move(state);
    qInfo().noquote() << "NcnnFaceDetector: initialized with backend" << name();
    return true;
}

// Chooses the scaled size and the padding. A long side up to 640 is kept; a longer one is halved
// but held between 640 and 1280, so 1920 x 1080 gives scale 0.5 and 960 x 540, with 2 rows of
// padding above and below to reach 544. The short side is truncated and can become 0 for a very
// thin picture, such as 2000 x 1; detect() tests for that.
NcnnFaceDetector::InputPlan NcnnFaceDetector::planInput(int w, int h)
{
    InputPlan plan;
    const int longSide = std::max(w, h);
    int target = longSide;
    if (longSide > 640)
        target = std::clamp(longSide / 2, 640, 1280);
    if (w > h) {
        plan.scale = float(target) / float(w);
        plan.tw = target;
        plan.th = int(plan.scale * float(h));
    } else {
        plan.scale = float(target) / float(h);
        plan.th = target;
        plan.tw = int(plan.scale * float(w));
    }
    // The outer remainder turns a padding of 32 into 0 for a side that is already a multiple of
    // 32.
    const int wpad = (32 - plan.tw % 32) % 32;
    const int hpad = (32 - plan.th % 32) % 32;
    // An odd padding puts its extra pixel on the right or bottom: 5 splits into 2 and 3.
    plan.left = wpad / 2;
    plan.right = wpad - plan.left;
    plan.top = hpad / 2;
    plan.bottom = hpad - plan.top;
    return plan;
}

float NcnnFaceDetector::iou(const Proposal& a, const Proposal& b)
{
    // Boxes that lie apart give a negative extent, cut to 0 so that two negative extents cannot
    // multiply into a false overlap.
    const float iw = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const float ih = std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const float inter = iw * ih;
    const float uni = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter;
    // Two boxes without area have no union; 0 avoids the division and counts them as not
    // overlapping.
    return uni > 0 ? inter / uni : 0.0f;
}

std::vector<NcnnFaceDetector::Proposal> NcnnFaceDetector::suppress(std::vector<Proposal> proposals, float iouLimit)
{
    // Best score first, so that a box can only be dropped in favour of one scoring at least as
    // high. The stable sort keeps equal scores in decoding order, which makes the result
    // repeatable.
    std::stable_sort(proposals.begin(), proposals.end(),
                     [](const Proposal& a, const Proposal& b) { return a.score > b.score; });
    std::vector<Proposal> kept;
    for (const Proposal& p : proposals) {
        bool overlaps = false;
        // Compared with kept boxes only: a box that was itself dropped does not suppress others.
        for (const Proposal& k : kept) {
            if (iou(p, k) > iouLimit) {
                overlaps = true;
                break;
            }
        }
        if (!overlaps)
            kept.push_back(p);
    }
    return kept;
}

void NcnnFaceDetector::decodeLevel(const float* scores, const float* boxes, int rows, int cols, int stride,
                                   float threshold, std::vector<Proposal>& out)
{
    // Values lie plane by plane, not interleaved per cell: each channel is a full rows x cols
    // grid, and one step of this size leads to the same cell in the next channel.
    const size_t plane = size_t(rows) * size_t(cols);
    for (int a = 0; a < 2; ++a) {
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < cols; ++j) {
                const size_t cell = size_t(i) * size_t(cols) + size_t(j);
                const float p = scores[a * plane + cell];
                if (p < threshold)
                    continue;
                const float cx = float(j * stride), cy = float(i * stride);
                // Each of the two score channels has four box channels: distances from the cell's
                // point to the left, top, right and bottom edges, in units of the stride. At
                // stride 16, cell j = 10, i = 5 lies at (160, 80); distances 1, 1.5, 1, 2 give the
                // box (144, 56) to (176, 112).
                const float* d = boxes + size_t(4 * a) * plane + cell;
                out.push_back({cx - d[0] * stride, cy - d[plane] * stride, cx + d[2 * plane] * stride,
                               cy + d[3 * plane] * stride, p});
            }
        }
    }
}

QList<DetectedFace> NcnnFaceDetector::detect(const QImage& image, float scoreThreshold)
{
    QList<DetectedFace> faces;
    if (!m_state || image.isNull())
        return faces;
    // The matrix below only borrows these pixels, so rgb has to live until the padded copy has
    // been made.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    const InputPlan plan = planInput(w, h);
    if (plan.tw <= 0 || plan.th <= 0)
        return faces;
    // Each row through the picture's own stride (24-bit rows are padded).
    const cv::Mat source(h, w, CV_8UC3, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat resized;
    if (plan.tw != w || plan.th != h)
        cv::resize(source, resized, cv::Size(plan.tw, plan.th), 0, 0, cv::INTER_LINEAR);
    else
        resized = source;
    cv::Mat padded;
    cv::copyMakeBorder(resized, padded, plan.top, plan.bottom, plan.left, plan.right, cv::BORDER_CONSTANT,
                       cv::Scalar::all(0));
    // (v - 127.5) / 128 per channel, RGB order, NCHW.
    const cv::Mat blob = cv::dnn::blobFromImage(padded, 1.0 / 128.0, cv::Size(), cv::Scalar::all(127.5), false, false,
                                                CV_32F);
    std::vector<Proposal> proposals;
    try {
        m_state->net.setInput(blob, "input.1");
        std::vector<cv::String> outNames;
        // Score and box names alternate, so level 1 comes back as outs[2] and outs[3]; the reading
        // loop relies on this order.
        for (int level = 0; level < 3; ++level) {
            outNames.emplace_back(kScoreBlobs[level]);
            outNames.emplace_back(kBoxBlobs[level]);
        }
        std::vector<cv::Mat> outs;
        m_state->net.forward(outs, outNames);
        for (int level = 0; level < 3; ++level) {
            const cv::Mat& score = outs[size_t(2 * level)];
            const cv::Mat& box = outs[size_t(2 * level + 1)];
            // decodeLevel() indexes raw pointers without bounds checks, so the channel counts and
            // equal grid sizes must be established here. One bad level discards the boxes of the
            // earlier ones too.
            if (score.dims != 4 || box.dims != 4 || score.size[1] != 2 || box.size[1] != 8 ||
                score.size[2] != box.size[2] || score.size[3] != box.size[3]) {
                qWarning() << "NcnnFaceDetector: unexpected output shape at stride" << kStrides[level];
                return faces;
            }
            decodeLevel(score.ptr<float>(), box.ptr<float>(), score.size[2], score.size[3], kStrides[level],
                        scoreThreshold, proposals);
        }
    } catch (const cv::Exception& e) {
        qWarning().noquote() << "NcnnFaceDetector: inference failed" << e.what();
        return faces;
    }
    // All levels are suppressed together, so a face found at two strides is reported once.
    for (const Proposal& p : suppress(std::move(proposals))) {
        // Takes off the padding first, then the scale, the reverse of the preparation. For the
        // 1920 x 1080 case, y = 272 becomes (272 - 2) / 0.5 = 540. Clamping keeps boxes that reach
        // into the padding inside the picture.
        auto bx = [&](float v) { return std::clamp((v - float(plan.left)) / plan.scale, 0.0f, float(w - 1)); };
        auto by = [&](float v) { return std::clamp((v - float(plan.top)) / plan.scale, 0.0f, float(h - 1)); };
        const float x0 = bx(p.x0), y0 = by(p.y0), x1 = bx(p.x1), y1 = by(p.y1);
        DetectedFace face;
        face.rect = QRectF(x0, y0, x1 - x0, y1 - y0);
        face.score = p.score;
        faces << face;
    }
    sortFacesByScore(faces);
    return faces;
}
