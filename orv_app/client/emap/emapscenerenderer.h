#pragma once

// Every OpenGL resource of the 3-D e-map and the drawing of one frame: the map
// as a textured floor, AI zones, shadows under the icons, one glTF model per
// icon, people markers, and for highlighted icons a field-of-view wedge and a
// heading line. Render thread only, with the item's context current. The
// shaders carry no version directive and use only what GLSL 1.10 and GLSL ES
// 1.00 share, so one source serves desktop OpenGL and OpenGL ES.

#include "emapgltfloader.h"
#include "emapmesh.h"
#include "emaporbitcamera.h"
#include "emapscenetypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QString>

#include <functional>
#include <memory>

class QOpenGLTexture;

struct EmapZoneBuffers {
    QOpenGLBuffer outline{QOpenGLBuffer::VertexBuffer};
    int outlineCount = 0;
    bool isArea = false;
    std::array<float, 4> colour{0, 0, 0, 1};
    QOpenGLBuffer fill{QOpenGLBuffer::VertexBuffer};
    int fillCount = 0;
};

class EmapSceneRenderer : protected QOpenGLFunctions {
public:
    EmapSceneRenderer();
    ~EmapSceneRenderer();
    EmapSceneRenderer(const EmapSceneRenderer&) = delete;
    EmapSceneRenderer& operator=(const EmapSceneRenderer&) = delete;

    // Once: shaders, meshes, models. A shader failure is final (initFailed).
    void initialize();
    // Frees every GL object; needs the context current, else logs and frees nothing.
    void cleanup();
    void draw(int width, int height);

    bool initialized() const { return m_initialized; }
    bool initFailed() const { return m_initFailed; }
    void setCamera(const EmapOrbitCamera* camera) { m_camera = camera; }
    // Rebuilds the floor when initialised.
    void setMapSize(float width, float height);
    float mapWidth() const { return m_mapWidth; }
    float mapHeight() const { return m_mapHeight; }
    void setMapImage(const QImage& image);
    void setIcons(const QList<EmapIconState>& icons) { m_icons = icons; }
    void setZones(const QList<EmapZone>& zones);
    void setMarkers(const QList<EmapMarker>& markers) { m_markers = markers; }

    // Test seams, set before a renderer initialises: the source of one shader
    // stage ("floor", "model", "line", "shadow"; "vertex" or "fragment"), and
    // the resource path of one model key (a missing file makes it unloadable).
    static void overrideShaderSource(const QString& program, const QString& stage, const QByteArray& source);
    static void overrideModelPath(const QString& key, const QString& path);
    static void clearOverrides();

    // The event model keys, in loading order.
    static const QStringList& eventModelKeys();

    // The model drawn for an icon: its event model while in alarm, else its
    // own, else "camera"; null when none of them loaded.
    const EmapGLTFModel* resolveModel(const EmapIconState& icon) const;
    // The loaded model under a key; null when it did not load.
    const EmapGLTFModel* model(const QString& key) const { return m_models.value(key, nullptr); }
    bool peopleModelLoaded() const { return m_peopleModel.loaded; }

private:
    bool buildProgram(QOpenGLShaderProgram& program, const char* name, const char* vertex, const char* fragment,
                      const QList<QPair<int, const char*>>& attributes);
    void uploadTexture();
    void rebuildZoneBuffers();
    void destroyZoneBuffers();
    void drawModelPrimitives(const EmapGLTFModel& model);
    void drawZones(const EmapMat4& viewProjection);
    void drawIcons(const EmapMat4& viewProjection);
    void drawMarkers(const EmapMat4& viewProjection);
    void drawHighlights(const EmapMat4& viewProjection);
    void blendOver();
    // The icon's spot on the map at a height.
    EmapMat4 iconFloor(const EmapIconState& icon, float height) const;
    // One draw of a generated mesh per icon that placeIcon accepts (it sets the model matrix).
    void drawMeshPerIcon(QOpenGLShaderProgram& program, EmapMesh& mesh, const std::array<float, 4>& colour, int stride,
                         int secondLocation, int secondComponents,
                         const std::function<bool(const EmapIconState&, EmapMat4&)>& placeIcon,
                         const EmapMat4& viewProjection);
    void bindAttribute(int location, int components, int stride, int offset);

    bool m_initialized = false;
    bool m_initFailed = false;
    const EmapOrbitCamera* m_camera = nullptr;
    QList<EmapIconState> m_icons;
    float m_mapWidth = 10.0f;
    float m_mapHeight = 10.0f;
    QList<EmapZone> m_zones;
    bool m_zonesDirty = false;
    std::vector<std::unique_ptr<EmapZoneBuffers>> m_zoneBuffers;
    QOpenGLShaderProgram m_floorProgram, m_modelProgram, m_lineProgram, m_shadowProgram;
    QOpenGLTexture* m_mapTexture = nullptr; // owned
    bool m_textureDirty = false;
    QImage m_mapImage;
    EmapMesh m_floorMesh, m_headingMesh, m_shadowMesh, m_wedgeMesh;
    QHash<QString, EmapGLTFModel*> m_models; // owned
    EmapGLTFModel m_peopleModel;
    QList<EmapMarker> m_markers;
    QElapsedTimer m_clock;
};
