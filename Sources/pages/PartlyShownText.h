#pragma once

#include <QString>

// A text of which a view shows and edits only the beginning, because laying
// out or measuring megabytes takes seconds. Edits change that beginning and
// the rest stays after it as it was, so the whole text is never cut by an edit.
class PartlyShownText
{
public:
    PartlyShownText() = default;
    // Shows at most `limit` characters of `text`, never cutting a surrogate
    // pair or a "\r\n" in two.
    PartlyShownText(const QString &text, qsizetype limit);

    const QString &text() const { return m_text; }
    QString shown() const { return m_text.left(m_shownEnd); }
    qsizetype shownEnd() const { return m_shownEnd; }
    bool isCut() const { return m_shownEnd < m_text.size(); }

    // Puts `with` in place of `length` characters of the shown beginning,
    // starting at `from`. Line breaks that come to stand side by side stay
    // as many as they were: a lone "\r" and a "\n" never become one "\r\n".
    void replace(qsizetype from, qsizetype length, const QString &with);
    // The shown beginning becomes `shown`.
    void setShown(const QString &shown) { replace(0, m_shownEnd, shown); }

private:
    bool isCrlfAt(qsizetype i) const;
    void keepBreaksApart(qsizetype at);

    QString m_text;
    qsizetype m_shownEnd = 0;
};
