/*
 * Turns a whole new list into few row signals and serves the rows to the view. setEntries matches
 * old and new entries by id from both ends, replaces what lies between, then reports kept rows
 * whose content differs; data reads the same m_entries.
 */
#include "QAEntryListModel.h"

#include "TextLines.h"

QAEntryListModel::QAEntryListModel(QObject *parent) : QAbstractListModel(parent) {}

QString QAEntryListModel::shownQuestion(const QString &question)
{
    return question.isEmpty() ? QStringLiteral("未填写问题") : question;
}

int QAEntryListModel::rowOf(const QUuid &id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return row;
    }
    return -1;
}

void QAEntryListModel::setEntries(const QList<QAEntry> &entries)
{
    // The unchanged head and tail, by identity; what lies between is replaced.
    const qsizetype oldCount = m_entries.size();
    const qsizetype newCount = entries.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && m_entries.at(head).id == entries.at(head).id)
        ++head;
    // Limited to what the head left over, so no row counts twice: from A to A A, the head is 1,
    // the tail 0 and one row is inserted.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_entries.at(oldCount - 1 - tail).id == entries.at(newCount - 1 - tail).id)
        ++tail;

    // Rows kept on both sides whose content changed.
    QList<int> changed;
    for (qsizetype i = 0; i < head; ++i) {
        if (m_entries.at(i) != entries.at(i))
            changed.append(int(i));
    }
    // Tail rows are noted by their new position, as they are reported after the rows before them
    // have shifted.
    for (qsizetype i = 0; i < tail; ++i) {
        if (m_entries.at(oldCount - 1 - i) != entries.at(newCount - 1 - i))
            changed.append(int(newCount - 1 - i));
    }

    // From A B C D to A X Y D, head and tail are 1: rows 1 to 2 are removed, then rows 1 to 2
    // inserted.
    const qsizetype removed = oldCount - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_entries.remove(head, removed);
        endRemoveRows();
    }
    const qsizetype inserted = newCount - head - tail;
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_entries.insert(head, inserted, entries.first()); // placeholders, filled below
        for (qsizetype i = 0; i < inserted; ++i)
            m_entries[head + i] = entries.at(head + i);
        endInsertRows();
    }
    // Comes last, when both lists have the same length and order, so one row number fits both.
    for (int row : std::as_const(changed)) {
        m_entries[row] = entries.at(row);
        Q_EMIT dataChanged(index(row), index(row));
    }
}

int QAEntryListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant QAEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QAEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownQuestion(e.question);
    case Qt::AccessibleTextRole:
        return TextLines::prefix(shownQuestion(e.question));
    case Qt::AccessibleDescriptionRole:
        return TextLines::prefix(e.answer);
    case AnswerRole:
        return e.answer;
    case QuestionRole:
        return e.question;
    case IdRole:
        return e.id;
    default:
        return {};
    }
}
