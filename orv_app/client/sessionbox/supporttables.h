// Per-server lens tables of fisheye and 360 cameras, filled from the server's
// Fisheye_Support and Projection_Support notices and read when a player asks
// for a channel's dewarp or projection values. Neither table locks: its owner's
// mutex guards it. The fisheye default lists, which many servers share, are
// kept once per process in a store of their own with its own mutex.
#pragma once

#include "systeminformation.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <utility>

struct FisheyeDewarpParam {
    double x = 0;
    double y = 0;
    double latitude = 0;
    double ratio = 0;
    bool operator==(const FisheyeDewarpParam&) const = default;

    // The value of one lens size entry.
    static FisheyeDewarpParam FromSize(const ArdunAgentData::SystemInformation::FisheyeCameraObj::SizeUnit& s)
    {
        return {s.x, s.y, s.latitude, s.ratio};
    }
    // Each stores the number only when it differs from the stored one (a
    // NaN on either side differs); true when it stored.
    bool setX(double v) { return store(x, v); }
    bool setY(double v) { return store(y, v); }
    bool setLatitude(double v) { return store(latitude, v); }
    bool setRatio(double v) { return store(ratio, v); }

private:
    static bool store(double& field, double v)
    {
        if (field == v) // false for a NaN on either side
            return false;
        field = v;
        return true;
    }
};

struct ProjectionParam {
    float values[11] = {};
};

class QArdunFisheyeSupportTable {
public:
    using SizeMap = QMap<std::pair<int32_t, int32_t>, FisheyeDewarpParam>; // (w, h)
    using ParamMap = QMap<QString, SizeMap>;                               // UMSID

    QArdunFisheyeSupportTable(const ArdunAgentData::SystemInformation::FisheyeSupportObj& lists);
    bool updateFisheyeDewarpSetting(const ArdunAgentData::SystemInformation::FisheyeSupportObj& lists);
    // The parameters of a model and frame size; false when neither the
    // server's own list nor its shared default list has them.
    bool lookup(const QString& umsid, int32_t w, int32_t h, FisheyeDewarpParam* out) const;
    QString sharedId() const { return m_sharedId; }

    // "0x12" + "0xAB" -> "12AB": identifiers arrive with a two-character prefix.
    static QString umsidOf(const std::string& brandId, const std::string& modelId);
    // Number of shared default lists the process holds.
    static int sharedStoreSize();

private:
    ParamMap m_own;
    QString m_sharedId;
};

class ArdunProjectionSupporTtable : public QObject {
public:
    explicit ArdunProjectionSupporTtable(const ArdunAgentData::SystemInformation::ProjectionSupportObj& lists);
    void fill(const ArdunAgentData::SystemInformation::ProjectionSupportObj& lists);
    // Key "0x%08x_<w>x<h>"; false (out untouched) when unknown.
    bool lookup(uint32_t model, uint32_t w, int32_t h, ProjectionParam* out) const;

private:
    QMap<QString, ProjectionParam> m_map;
};
