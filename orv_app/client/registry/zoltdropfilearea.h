#pragma once

// Drop target for files dragged from the desktop. For now it accepts
// nothing yet; the item exists so that documents that place it load.

#include <QQuickItem>
#include <QStringList>

class ZoltDropFileArea : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QStringList subFileNameList MEMBER m_subFileNameList NOTIFY subFileNameListChanged)
public:
    explicit ZoltDropFileArea(QQuickItem* parent = nullptr) : QQuickItem(parent) {}

signals:
    void subFileNameListChanged();
    void dropFile(const QString& filePath);

private:
    QStringList m_subFileNameList;
};
