#pragma once

// Drop target for one file dragged from the desktop. It accepts a drag whose
// single file has one of the allowed suffixes (compared in lower case), shows
// while such a drag hovers, and on drop copies the file into the client's cache
// folder and reports the copy's path.

#include <QQuickItem>
#include <QStringList>
#include <QUrl>

class ZoltDropFileArea : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QStringList subFileNameList READ subFileNameList WRITE setSubFileNameList NOTIFY
                   subFileNameListChanged)
    Q_PROPERTY(bool draging READ draging NOTIFY dragingChanged)
public:
    explicit ZoltDropFileArea(QQuickItem* parent = nullptr);

    QStringList subFileNameList() const { return m_subFileNameList; }
    void setSubFileNameList(const QStringList& list);
    bool draging() const { return m_draging; }

signals:
    void subFileNameListChanged();
    void dropFile(const QString& filePath);
    void dragingChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDraging(bool on);
    // The first URL with an allowed suffix; empty when none has one.
    QUrl firstMatch(const QList<QUrl>& urls) const;

    QStringList m_subFileNameList;
    int m_maxFileCount = 1;
    bool m_draging = false;
};
