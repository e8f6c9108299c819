#include "mosaicrendernode.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <vector>

MosaicRenderNode::MosaicRenderNode() = default;

// The program and buffer are deleted on the render thread (the scene graph
// deletes its nodes there) with the context current when there still is one.
MosaicRenderNode::~MosaicRenderNode() = default;

void MosaicRenderNode::releaseResources()
{
    m_vertices.reset();
    m_program.reset();
}

QSGRenderNode::StateFlags MosaicRenderNode::changedStates() const
{
    return BlendState | ScissorState;
}

QSGRenderNode::RenderingFlags MosaicRenderNode::flags() const
{
    return BoundedRectRendering | DepthAwareRendering;
}

void MosaicRenderNode::setTarget(QList<QRectF> itemRects, QList<QRectF> textureRects, quint32 textureId,
                                 QSize textureSize, QRectF bounds)
{
    m_itemRects = std::move(itemRects);
    m_textureRects = std::move(textureRects);
    m_textureId = textureId;
    m_textureSize = textureSize;
    m_blockSize = kBlockSize;
    m_bounds = bounds;
}

// The renderer's pointer to the node's matrix is good while it prepares the
// node; by the time render() runs it may point at a value gone (seen with
// Qt 6.4 on OpenGL), so the matrix is kept from here.
void MosaicRenderNode::prepare()
{
    m_nodeMatrix = matrix() ? *matrix() : QMatrix4x4();
}

void MosaicRenderNode::render(const RenderState* state)
{
    if (m_itemRects.isEmpty() || m_textureId == 0)
        return;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions* gl = context->functions();
    if (!m_program) {
        // Built once: a failure is logged once and nothing is drawn afterwards.
        m_program = std::make_unique<QOpenGLShaderProgram>();
        if (!m_program->addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/mosaic.vert")))
            qWarning("MosaicRenderNode: vertex shader compile failed: %s", qPrintable(m_program->log()));
        else if (!m_program->addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/mosaic.frag")))
            qWarning("MosaicRenderNode: fragment shader compile failed: %s", qPrintable(m_program->log()));
        else {
            m_program->bindAttributeLocation("qt_VertexPosition", 0);
            m_program->bindAttributeLocation("qt_MultiTexCoord0", 1);
            if (!m_program->link())
                qWarning("MosaicRenderNode: shader link failed: %s", qPrintable(m_program->log()));
        }
    }
    if (!m_program->isLinked())
        return;
    if (!gl->glIsTexture(m_textureId)) {
        // The surface made a new texture; the next sync brings its name.
        qWarning("MosaicRenderNode: stale video texture id %u, skip", m_textureId);
        m_textureId = 0;
        return;
    }
    // Two floats of position and two of texture coordinate per corner.
    std::vector<float> data;
    data.reserve(size_t(m_itemRects.size()) * 16);
    for (qsizetype i = 0; i < m_itemRects.size(); ++i) {
        const QRectF& r = m_itemRects[i];
        const QRectF t = i < m_textureRects.size() ? m_textureRects[i] : QRectF();
        const QPointF corners[4][2] = {{r.topLeft(), t.topLeft()},
                                       {r.topRight(), t.topRight()},
                                       {r.bottomLeft(), t.bottomLeft()},
                                       {r.bottomRight(), t.bottomRight()}};
        for (const auto& c : corners)
            data.insert(data.end(), {float(c[0].x()), float(c[0].y()), float(c[1].x()), float(c[1].y())});
    }
    if (!m_vertices) {
        m_vertices = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        m_vertices->setUsagePattern(QOpenGLBuffer::StreamDraw);
        m_vertices->create();
    }
    m_vertices->bind();
    m_vertices->allocate(data.data(), int(data.size() * sizeof(float)));

    m_program->bind();
    m_program->setUniformValue("qt_Matrix", *state->projectionMatrix() * m_nodeMatrix);
    m_program->setUniformValue("videoTexture", 0);
    m_program->setUniformValue("texSize", QVector2D(float(m_textureSize.width()), float(m_textureSize.height())));
    m_program->setUniformValue("blockSize", m_blockSize);

    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, m_textureId);
    // Block centres past the last texel read the edge, not the far side.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The mosaic replaces what is under it.
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ZERO);
    if (state->scissorEnabled()) {
        const QRect clip = state->scissorRect();
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(clip.x(), clip.y(), clip.width(), clip.height());
    } else {
        gl->glDisable(GL_SCISSOR_TEST);
    }
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 2, 4 * sizeof(float));
    m_program->setAttributeBuffer(1, GL_FLOAT, 2 * sizeof(float), 2, 4 * sizeof(float));
    for (qsizetype i = 0; i < m_itemRects.size(); ++i)
        gl->glDrawArrays(GL_TRIANGLE_STRIP, GLint(i * 4), 4);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    m_vertices->release();
    m_program->release();
}
