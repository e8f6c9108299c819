#pragma once

// The scene records the e-map surface item keeps and hands to its renderer at
// each synchronisation (as implicitly shared copies). Map positions are
// normalised 0..1 from the image's top-left corner.

#include <QList>
#include <QPointF>
#include <QString>

#include <array>

struct EmapIconState {
    QString id; // the channel id, or the icon's guid
    float baseX = 0.0f;
    float baseY = 0.0f;
    float rotation = 0.0f; // degrees, 0 towards the image's right edge, clockwise
    bool highlight = false;
    bool alarm = false;
    QString modelKey = QStringLiteral("camera");
    QString eventModelKey; // drawn while in alarm, when not empty
};

struct EmapZone {
    QString id;
    QList<QPointF> points; // normalised map positions, in the order given
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f}; // alpha always 1
    bool isArea = false; // closed, filled area; else an open polyline
};

struct EmapMarker {
    float x = 0.0f;
    float y = 0.0f;
    float opacity = 1.0f;
};
