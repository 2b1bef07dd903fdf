#pragma once

#include "QAEntry.h"

#include <QAbstractListModel>

// The Q&A list as rows, one per entry in the store's order. A new list is
// applied as the smallest change (rows inserted, removed or changed around
// an unchanged head and tail), so the view keeps its current row and scroll
// position across edits, deletions and imports.
class QAEntryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { QuestionRole = Qt::UserRole + 1, AnswerRole, IdRole };

    explicit QAEntryListModel(QObject *parent = nullptr);

    void setEntries(const QList<QAEntry> &entries);
    const QList<QAEntry> &entries() const { return m_entries; }
    const QAEntry &entry(int row) const { return m_entries.at(row); }
    // The row of the entry with this id, or -1.
    int rowOf(const QUuid &id) const;

    // What a row shows for a question: the question itself, or "未填写问题" when it is empty.
    static QString shownQuestion(const QString &question);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QAEntry> m_entries;
};
