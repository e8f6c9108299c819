#pragma once

// The stores one face-profile operation may run on, one row per store: which
// can take part, which are chosen, and how far each has got. The operation
// controller owns it and fills, resets and updates the rows; QML changes only
// the selection, and not while an operation holds it locked. GUI thread only.

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <functional>

struct FaceProfileTargetRow {
    QString storeId;
    QString label;
    QString channelId;
    QString subject;
    bool eligible = false;
    bool selected = false;
    bool locked = false; // the initiating store: always included
    QString profileId;
    QString groupId; // kept for the controller; no role
    int phase = 1;   // QFaceProfileTargetModel::Phase
    QString errorText;
    bool retryable = false;
};

class QFaceProfileTargetModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countsChanged)
    Q_PROPERTY(int eligibleCount READ eligibleCount NOTIFY countsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY countsChanged)
    Q_PROPERTY(int succeededCount READ succeededCount NOTIFY countsChanged)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY countsChanged)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY countsChanged)
    Q_PROPERTY(bool selectionLocked READ selectionLocked NOTIFY selectionLockedChanged)

public:
    enum Phase { Discovering = 0, Ready = 1, Pending = 2, Preparing = 3, Applying = 4, Succeeded = 5, Failed = 6 };
    Q_ENUM(Phase)

    enum Role {
        StoreIdRole = Qt::UserRole + 1,
        LabelRole,
        ChannelIdRole,
        SubjectRole,
        EligibleRole,
        SelectedRole,
        LockedRole,
        ProfileIdRole,
        PhaseRole,
        ErrorTextRole,
        RetryableRole,
    };

    explicit QFaceProfileTargetModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Counted afresh on each read.
    int count() const { return int(m_rows.size()); }
    int eligibleCount() const;
    int selectedCount() const; // eligible and selected
    int succeededCount() const;
    int failedCount() const;
    int runningCount() const; // Pending, Preparing, Applying
    bool selectionLocked() const { return m_selectionLocked; }

    // The operator's choice; refused while locked, and for unknown, locked
    // or ineligible rows.
    Q_INVOKABLE void setSelected(const QString& storeId, bool selected);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void unselectAll();

    // ---- for the controller ----
    const QList<FaceProfileTargetRow>& rows() const { return m_rows; }
    int rowIndexOf(const QString& storeId) const;
    // Changes the row of `storeId` in place; false when there is none.
    bool updateRow(const QString& storeId, const std::function<void(FaceProfileTargetRow&)>& mutator);
    void setRows(const QList<FaceProfileTargetRow>& rows);
    void clear();
    void setSelectionLocked(bool locked);

signals:
    void countsChanged();
    void selectionLockedChanged();

private:
    int countIf(const std::function<bool(const FaceProfileTargetRow&)>& test) const;
    void setSelectedAt(int row, bool selected);

    QList<FaceProfileTargetRow> m_rows;
    bool m_selectionLocked = false;
};
