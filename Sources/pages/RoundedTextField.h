#pragma once

#include <QLineEdit>

// A single-line text field with a white face and a thin rounded outline;
// the outline turns mint while the field has the keyboard focus. Its
// placeholder is also its accessible name, the field's only caption.
class RoundedTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit RoundedTextField(const QString &placeholder, QWidget *parent = nullptr);
};
