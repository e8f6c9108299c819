#pragma once
// The client's built-in view layouts: one XML template per layout type in
// ":/viewXML" (grid size and cells), read once at construction. The data
// service builds temporary views and layout pages from them. GUI thread.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

struct LayoutCellRect {
    int col = 0;
    int colSpan = 0;
    int row = 0;
    int rowSpan = 0;
};

class QDefaultLayoutManager : public QObject {
    Q_OBJECT
public:
    enum LayoutType {
        E1ch = 0,
        E2Ch_1,
        E2Ch_2,
        E3Ch_1,
        E3Ch_2,
        E3Ch_3,
        E3Ch_4,
        E4Ch,
        E6Ch_1,
        E6Ch_2,
        E6Ch_3,
        E6Ch_4,
        E6Ch_5,
        E6Ch_6,
        E8Ch_1,
        E8Ch_2,
        E8Ch_3,
        E8Ch_4,
        E8Ch_5,
        E9Ch,
        E10Ch,
        E12Ch,
        E16Ch,
        E4x5Ch,
        E5x5Ch,
        E5x6Ch,
        E6x6Ch,
        E6x7Ch,
        E7x7Ch,
        E7x8Ch,
        E8x8Ch,
        E9x9Ch,
        None
    };
    Q_ENUM(LayoutType)

    struct DefaultLayoutInfo {
        QString name;
        int cols = -1;
        int rows = -1;
        int type = None;
        QString image;
        QList<LayoutCellRect> cells;
    };

    // Loads every template of `folder` (the resources' ":/viewXML" unless
    // a test gives another).
    explicit QDefaultLayoutManager(QObject* parent = nullptr, const QString& folder = QStringLiteral(":/viewXML"));

    // Null when no template has that type.
    const DefaultLayoutInfo* findLayout(int type) const;
    int cellCount(int type) const;

private:
    void load(const QString& folder);
    QMap<int, std::shared_ptr<DefaultLayoutInfo>> m_layouts;
};
