#pragma once

#include <QWidget>

class QLabel;

// The hint at the end of every form: an info symbol and one muted line,
// 360 x 18.
class AuthFooterHint : public QWidget
{
    Q_OBJECT
public:
    explicit AuthFooterHint(const QString &text, QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};
