#pragma once

#include <QLabel>

// One line of text, shortened with "…" where it does not fit; the full text
// stays the tooltip and the accessible name.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_text; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    Qt::TextElideMode m_mode;
    QString m_text;
};
