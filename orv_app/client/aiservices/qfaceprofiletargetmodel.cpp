#include "aiservices/qfaceprofiletargetmodel.h"

#include <algorithm>

QFaceProfileTargetModel::QFaceProfileTargetModel(QObject* parent) : QAbstractListModel(parent) {}

int QFaceProfileTargetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QFaceProfileTargetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const FaceProfileTargetRow& r = m_rows.at(index.row());
    switch (role) {
    case StoreIdRole: return r.storeId;
    case LabelRole: return r.label;
    case ChannelIdRole: return r.channelId;
    case SubjectRole: return r.subject;
    case EligibleRole: return r.eligible;
    case SelectedRole: return r.selected;
    case LockedRole: return r.locked;
    case ProfileIdRole: return r.profileId;
    case PhaseRole: return r.phase;
    case ErrorTextRole: return r.errorText;
    case RetryableRole: return r.retryable;
    }
    return {};
}

QHash<int, QByteArray> QFaceProfileTargetModel::roleNames() const
{
    return {{StoreIdRole, "storeId"},     {LabelRole, "label"},         {ChannelIdRole, "channelId"},
            {SubjectRole, "subject"},     {EligibleRole, "eligible"},   {SelectedRole, "selected"},
            {LockedRole, "locked"},       {ProfileIdRole, "profileId"}, {PhaseRole, "phase"},
            {ErrorTextRole, "errorText"}, {RetryableRole, "retryable"}};
}

int QFaceProfileTargetModel::countIf(const std::function<bool(const FaceProfileTargetRow&)>& test) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), test));
}

int QFaceProfileTargetModel::eligibleCount() const
{
    return countIf([](const FaceProfileTargetRow& r) { return r.eligible; });
}

int QFaceProfileTargetModel::selectedCount() const
{
    return countIf([](const FaceProfileTargetRow& r) { return r.eligible && r.selected; });
}

int QFaceProfileTargetModel::succeededCount() const
{
    return countIf([](const FaceProfileTargetRow& r) { return r.phase == Succeeded; });
}

int QFaceProfileTargetModel::failedCount() const
{
    return countIf([](const FaceProfileTargetRow& r) { return r.phase == Failed; });
}

int QFaceProfileTargetModel::runningCount() const
{
    return countIf([](const FaceProfileTargetRow& r) {
        return r.phase == Pending || r.phase == Preparing || r.phase == Applying;
    });
}

void QFaceProfileTargetModel::setSelectedAt(int row, bool selected)
{
    m_rows[row].selected = selected;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {SelectedRole});
}

void QFaceProfileTargetModel::setSelected(const QString& storeId, bool selected)
{
    if (m_selectionLocked)
        return;
    const int row = rowIndexOf(storeId);
    if (row < 0)
        return;
    const FaceProfileTargetRow& r = m_rows.at(row);
    if (r.locked || !r.eligible || r.selected == selected)
        return;
    setSelectedAt(row, selected);
    emit countsChanged();
}

void QFaceProfileTargetModel::selectAll()
{
    if (m_selectionLocked)
        return;
    bool changed = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).eligible && !m_rows.at(i).selected) {
            setSelectedAt(i, true);
            changed = true;
        }
    }
    if (changed)
        emit countsChanged();
}

void QFaceProfileTargetModel::unselectAll()
{
    if (m_selectionLocked)
        return;
    bool changed = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).selected && !m_rows.at(i).locked) {
            setSelectedAt(i, false);
            changed = true;
        }
    }
    if (changed)
        emit countsChanged();
}

int QFaceProfileTargetModel::rowIndexOf(const QString& storeId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).storeId == storeId)
            return i;
    }
    return -1;
}

bool QFaceProfileTargetModel::updateRow(const QString& storeId,
                                        const std::function<void(FaceProfileTargetRow&)>& mutator)
{
    const int row = rowIndexOf(storeId);
    if (row < 0)
        return false;
    mutator(m_rows[row]);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {});
    emit countsChanged();
    return true;
}

void QFaceProfileTargetModel::setRows(const QList<FaceProfileTargetRow>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countsChanged();
}

void QFaceProfileTargetModel::clear()
{
    if (m_rows.isEmpty())
        return;
    setRows({});
}

void QFaceProfileTargetModel::setSelectionLocked(bool locked)
{
    if (m_selectionLocked == locked)
        return;
    m_selectionLocked = locked;
    emit selectionLockedChanged();
}
