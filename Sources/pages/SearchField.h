#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

// The history page's search box: magnifier, the text field and, while there
// is any text (spaces too), a clear button. It edits the text it is given
// through textEdited and clearRequested; setText never moves the cursor of
// an unchanged text.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }
    void setText(const QString &text);

Q_SIGNALS:
    void textEdited(const QString &text);
    void clearRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateClearButton();

    QLineEdit *m_edit;
    QAbstractButton *m_clear;
};
