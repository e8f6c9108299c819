#pragma once

// The preferred face detector: a single-stage anchor network (score and box
// heads at strides 8, 16 and 32, two anchors per cell) run by OpenCV's DNN
// module on the CPU from a network embedded in the program. This build
// embeds none (no trained network of that kind can be had), so init fails
// and the factory falls back to the cascade classifier; tests hand the
// backend networks of their own with the same blob names.

#include "ondeviceai/detectedface.h"

#include <QByteArray>

#include <memory>
#include <vector>

class NcnnFaceDetector : public IFaceDetector {
public:
    enum Kind { Gpu = 0, Cpu = 1 };

    // The geometry of one analysed picture: scaled to tw x th, padded to
    // multiples of 32 with the given borders.
    struct InputPlan {
        int tw = 0, th = 0;
        int left = 0, right = 0, top = 0, bottom = 0;
        float scale = 1.0f;
    };
    struct Proposal {
        float x0, y0, x1, y1, score;
    };

    // model: the network in ONNX form; by default the embedded block.
    explicit NcnnFaceDetector(int kind, QByteArray model = embeddedModel());
    ~NcnnFaceDetector() override;

    QString name() const override;
    bool init() override;
    QList<DetectedFace> detect(const QImage& image, float scoreThreshold) override;

    static QByteArray embeddedModel();
    static InputPlan planInput(int width, int height);
    // Keeps proposals in score order unless one overlaps a kept one by an
    // intersection over union above 0.45; sorts first.
    static std::vector<Proposal> suppress(std::vector<Proposal> proposals, float iouLimit = 0.45f);
    static float iou(const Proposal& a, const Proposal& b);
    // The proposals of one level from its score map (2 x rows x cols) and box
    // map (8 x rows x cols), both channel-major.
    static void decodeLevel(const float* scores, const float* boxes, int rows, int cols, int stride,
                            float threshold, std::vector<Proposal>& out);

private:
    struct State;
    int m_kind;
    QByteArray m_model;
    std::unique_ptr<State> m_state;
};
