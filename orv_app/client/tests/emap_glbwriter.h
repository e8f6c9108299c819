// Binary glTF files for the e-map loader's tests, laid out as
// registry/pictures/drawmodels.py lays out the program's models (header, JSON
// chunk, BIN chunk, one buffer), with whatever attributes, node trees and
// faults a case needs: the arrays are open for a case to bend.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstring>
#include <vector>

namespace emaptest {

class GlbWriter {
public:
    QJsonArray accessors, bufferViews, nodes, meshes, materials, scenes;
    int defaultScene = 0; // -1: no "scene" key
    QByteArray bin;

    // A buffer view over `bytes`, 4-byte aligned in the BIN chunk.
    int addView(const QByteArray& bytes, int byteStride = 0)
    {
        while (bin.size() % 4)
            bin.append('\0');
        QJsonObject view{{"buffer", 0}, {"byteOffset", int(bin.size())}, {"byteLength", int(bytes.size())}};
        if (byteStride)
            view["byteStride"] = byteStride;
        bin.append(bytes);
        bufferViews.append(view);
        return int(bufferViews.size()) - 1;
    }

    int addAccessor(int view, int componentType, int count, const char* type, int byteOffset = 0)
    {
        QJsonObject a{{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (byteOffset)
            a["byteOffset"] = byteOffset;
        accessors.append(a);
        return int(accessors.size()) - 1;
    }

    // Floats in groups of `components` (3 = VEC3, 2 = VEC2).
    int addFloats(const std::vector<float>& values, int components)
    {
        QByteArray bytes(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
        const char* type = components == 2 ? "VEC2" : components == 4 ? "VEC4" : "VEC3";
        return addAccessor(addView(bytes), 5126, int(values.size()) / components, type);
    }

    template <typename T>
    int addIndices(const std::vector<T>& values)
    {
        QByteArray bytes(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(T)));
        const int type = sizeof(T) == 1 ? 5121 : sizeof(T) == 2 ? 5123 : 5125;
        return addAccessor(addView(bytes), type, int(values.size()), "SCALAR");
    }

    int addMaterial(const QJsonArray& baseColorFactor)
    {
        materials.append(QJsonObject{{"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", baseColorFactor}}}});
        return int(materials.size()) - 1;
    }

    // One primitive: attributes by name -> accessor; indices -1 for none.
    static QJsonObject primitive(const QJsonObject& attributes, int indices = -1, int material = -1)
    {
        QJsonObject p{{"attributes", attributes}, {"mode", 4}};
        if (indices >= 0)
            p["indices"] = indices;
        if (material >= 0)
            p["material"] = material;
        return p;
    }

    int addMesh(const QJsonArray& primitives)
    {
        meshes.append(QJsonObject{{"primitives", primitives}});
        return int(meshes.size()) - 1;
    }

    int addNode(QJsonObject node)
    {
        nodes.append(node);
        return int(nodes.size()) - 1;
    }

    void addScene(const QJsonArray& rootNodes) { scenes.append(QJsonObject{{"nodes", rootNodes}}); }

    // Replaces one key of one element of an array (for faults).
    static void patch(QJsonArray& array, int index, const QString& key, const QJsonValue& value)
    {
        QJsonObject o = array.at(index).toObject();
        o[key] = value;
        array.replace(index, o);
    }

    QByteArray glb() const
    {
        QJsonObject doc{{"asset", QJsonObject{{"version", "2.0"}, {"generator", "orv emap tests"}}}};
        if (defaultScene >= 0)
            doc["scene"] = defaultScene;
        auto put = [&doc](const char* key, const QJsonArray& a) {
            if (!a.isEmpty())
                doc[key] = a;
        };
        put("scenes", scenes);
        put("nodes", nodes);
        put("meshes", meshes);
        put("materials", materials);
        put("accessors", accessors);
        put("bufferViews", bufferViews);
        QByteArray binary = bin;
        while (binary.size() % 4)
            binary.append('\0');
        if (!binary.isEmpty())
            doc["buffers"] = QJsonArray{QJsonObject{{"byteLength", int(binary.size())}}};
        QByteArray js = QJsonDocument(doc).toJson(QJsonDocument::Compact);
        while (js.size() % 4)
            js.append(' ');
        QByteArray out;
        auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        const std::uint32_t total = 12 + 8 + std::uint32_t(js.size()) + (binary.isEmpty() ? 0 : 8 + binary.size());
        out.append("glTF", 4);
        u32(2);
        u32(total);
        u32(std::uint32_t(js.size()));
        out.append("JSON", 4);
        out.append(js);
        if (!binary.isEmpty()) {
            u32(std::uint32_t(binary.size()));
            out.append("BIN\0", 4);
            out.append(binary);
        }
        return out;
    }
};

// A triangle list of n vertices on the plane y = 0 (positions only).
inline std::vector<float> flatPositions(int n)
{
    std::vector<float> p;
    p.reserve(std::size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        p.push_back(float(i % 256) / 256.0f);
        p.push_back(0.0f);
        p.push_back(float(i / 256) / 256.0f);
    }
    return p;
}

} // namespace emaptest
