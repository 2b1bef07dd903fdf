#pragma once

#include "LegacyImportError.h"

#include <QByteArray>
#include <QList>
#include <optional>

// One quick pass over a legacy history file that checks its layout and
// finds where each item starts, without decoding or copying any value. With
// it the items can be made in any order, on several threads, and still give
// what reading the file front to back gives: the items before the point
// where reading stops, and the error that stopped it, if any.
class LegacyItemIndex
{
public:
    static LegacyItemIndex scan(const QByteArray &data);

    // Complete items, in file order.
    qsizetype count() const { return m_starts.size() - 1; }
    // Where item i starts; start(count()) is where the last one ends.
    qsizetype start(qsizetype i) const { return m_starts.at(i); }
    // Set when the file is malformed; the items before it are still indexed.
    const std::optional<LegacyImportError> &error() const { return m_error; }

    // Whether any item names a "FILE:" reference.
    bool hasReferences() const { return m_hasReferences; }
    // The sum of the sizes announced by compressed values that could be inflated:
    // what the items could take from a byte budget at most.
    qint64 inflationBound() const { return m_inflationBound; }

private:
    QList<qsizetype> m_starts;
    std::optional<LegacyImportError> m_error;
    bool m_hasReferences = false;
    qint64 m_inflationBound = 0;
};
