#pragma once

#include <QKeyEvent>
#include <QList>
#include <QWidget>

// A focusable control that takes no text and records the keys it gets.
class KeyRecorder : public QWidget
{
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};
