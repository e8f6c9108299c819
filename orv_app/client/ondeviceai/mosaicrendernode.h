#pragma once

// MosaicRenderNode: pixelates rectangles of a video picture on OpenGL by
// sampling the video surface's own texture with coordinates quantised to
// square blocks of 16 texels (the shaders ":/shaders/mosaic.vert" and
// ":/shaders/mosaic.frag"). One triangle strip per rectangle, no copy of the
// frame. The detection overlay owns it in mosaic mode and gives it its
// rectangles and texture at every sync; everything else runs on the render
// thread with the window's OpenGL context current.

#include <QList>
#include <QMatrix4x4>
#include <QRectF>
#include <QSGRenderNode>
#include <QSize>

#include <memory>

class QOpenGLShaderProgram;
class QOpenGLBuffer;

class MosaicRenderNode final : public QSGRenderNode {
public:
    static constexpr float kBlockSize = 16.0f;

    MosaicRenderNode();
    ~MosaicRenderNode() override;

    StateFlags changedStates() const override;
    void prepare() override;
    void render(const RenderState* state) override;
    RenderingFlags flags() const override;
    QRectF rect() const override { return m_bounds; }
    void releaseResources() override;

    // Rectangles in item coordinates and the same ones in texture
    // coordinates (0 to 1), the texture's OpenGL name and size in texels.
    void setTarget(QList<QRectF> itemRects, QList<QRectF> textureRects, quint32 textureId, QSize textureSize,
                   QRectF bounds);
    quint32 textureId() const { return m_textureId; }

private:
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLBuffer> m_vertices;
    QList<QRectF> m_itemRects;
    QList<QRectF> m_textureRects;
    quint32 m_textureId = 0;
    QSize m_textureSize;
    float m_blockSize = kBlockSize;
    QRectF m_bounds;
    QMatrix4x4 m_nodeMatrix;
};
