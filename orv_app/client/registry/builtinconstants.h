#pragma once

// Process-wide constants built before main(): the client's fixed texts, the
// fragment shaders of the video renderers, the model placement table of the
// 3-D e-map and the one shared image of the region editor.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>

namespace orv::constants {

// Speech and sound-event models.
inline constexpr char kSttEngineArtifactKey[] = "__engine__";
inline constexpr char kDefaultSttModelId[] = "streaming-zipformer-bilingual-zh-en-2023-02-20";
inline constexpr char kSedModelId[] = "audio-tagging-zipformer-small-2024-04-15";

// Server AI command interface.
extern const QString kDeepSearchCmdPath;
extern const QString kFaceProfileCmdPath;
extern const QString kSmartSearchCmdV2Path;
extern const QString kSmartSearchGpuStatusPath;
extern const QByteArray kSmartSearchServiceName;

// Login-profile metadata keys of migration peers.
extern const QString kMetaIsMigrationPeer;
extern const QString kMetaMigrationPeerPrefix;
extern const QString kMetaMigrationDazuUid;
extern const QString kMetaMigrationSnapshot;
extern const QString kMetaMigrationLastStatus;
extern const QString kMetaMigrationOfferDismissed;
extern const QString kMetaMigrationCandidatePrefix;
extern const QString kMetaMigrationCandidateName;

// Data-source id of the server's built-in bookmark service.
extern const QString kBuiltinBookmarkServiceId;

// Page served by the account sign-in loopback receiver; its owner fills it.
QString& oauthHelperPageText();

// Close button of every region of interest; loaded on first use.
QImage& roiCloseIcon();

struct ModelPlacement {
    float scale = 2.0f;
    float yawOffset = 0.0f;
    bool followsIconDirection = false;
};
const QHash<QString, ModelPlacement>& modelPlacementTable();
// Unknown keys: event models are placed unturned, anything else like a camera.
ModelPlacement modelPlacement(const QString& modelKey);

// Fragment shaders: nine tables of four colour-conversion variants.
inline constexpr int kShaderTableCount = 9;
using ShaderTable = std::array<QByteArray, 4>;
const std::array<ShaderTable, kShaderTableCount>& fragmentShaderTables();
// Variant index from FFmpeg's colour-space and colour-range codes.
int colorConversionIndex(int colorSpace, int colorRange);

} // namespace orv::constants
