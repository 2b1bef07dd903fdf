#pragma once

#include <QLabel>

// Text shortened with "…" where it does not fit in its lines; the full text
// stays the tooltip and the accessible name. One line elides at the end or
// in the middle; more lines wrap and elide the last one at the end.
class ShortenedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ShortenedLabel(Qt::TextElideMode mode, int maximumLines = 1, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_text; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_maximumLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString elided(int width) const;
    void refresh();

    Qt::TextElideMode m_mode;
    int m_maximumLines;
    QString m_text;
};
