#pragma once

#include <QWidget>

class QLabel;

// A caption above one control: 360 x 69 (18 for the caption, 5 of space,
// 46 for the control).
class AuthField : public QWidget
{
    Q_OBJECT
public:
    AuthField(const QString &title, QWidget *control, QWidget *parent = nullptr);

    QLabel *captionLabel() const { return m_caption; }
    QWidget *control() const { return m_control; }

private:
    QLabel *m_caption;
    QWidget *m_control;
};
