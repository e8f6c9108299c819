#pragma once

// QDefaultDewarpedManager: the shapes of the views that show a fisheye
// camera's undewarped picture beside dewarped virtual cameras of it, read
// once from the JSON templates of ":/viewXML/dewarpedView", with the
// numbering of the dewarp view types and the pan, tilt and zoom of the 12
// regions per mount type. The data service builds such a view from a layout
// found by name. GUI thread; only read after construction.

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector3D>

#include <memory>

struct DewarpedCellInfo {
    int col = 0;
    int colSpan = 0;
    int row = 0;
    int rowSpan = 0;
    int viewType = 0;     // a value of the view-type table (the dewarper's view types)
    int regionIndex = 0;  // into the region tables; -1 for the undewarped cell
};

struct DewarpedLayoutInfo {
    int cols = -1;
    int rows = -1;
    QList<DewarpedCellInfo> cells;
};

class QDefaultDewarpedManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kRegionCount = 12;

    explicit QDefaultDewarpedManager(QObject* parent = nullptr,
                                     const QString& folder = QStringLiteral(":/viewXML/dewarpedView"));

    std::shared_ptr<DewarpedLayoutInfo> findLayout(const QString& name) const;
    // (pan, tilt, zoom) of a region; (0, 0, 0) for an unknown mount or region.
    QVector3D regionPtz(int mountType, int regionIndex) const;
    // The view-type value of a template's name (0, NONE, when unknown).
    int viewTypeValue(const QString& name) const { return m_viewTypes.value(name, 0); }

private:
    void buildRegions();
    void loadTemplates(const QString& folder);

    QMap<QString, int> m_viewTypes;
    QMap<int, QMap<int, QVector3D>> m_regions;
    QMap<QString, std::shared_ptr<DewarpedLayoutInfo>> m_layouts;
};
