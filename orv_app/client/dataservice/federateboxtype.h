// The server types a session knows, numbered as the server objects' types:
// the argument of the data service's isCentralized and isLegacy. QML passes
// the number; the meta-object knows the names for logs.
#pragma once

#include <QObject>

namespace FederateBoxType {
Q_NAMESPACE

enum ZOLTServerType : int {
    ORVPro = 0,
    ORVProCentralized = 1,
    ORVVodiz = 2,
    ORVVodizCentralized = 3,
    ORVSurveillance = 4,
    ORVSurveillanceCentralized = 5,
    ZUZAvoruru = 6,
    ORVCenter = 7,
    LocalMultiServer = 8,
    ORV = 9,
    VIVED = 10,
};
Q_ENUM_NS(ZOLTServerType)

} // namespace FederateBoxType
