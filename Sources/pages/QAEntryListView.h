#pragma once

#include "QAEntry.h"
#include "QAEntryRowDelegate.h"

#include <QListView>
#include <QPointer>

class QAEntryListModel;
class TintedButton;

// The Q&A list. Every row draws its own "编辑" and "删除"; the current row's
// two are real buttons laid over the drawing, so the keyboard (Tab) and
// assistive technology reach them. Mouse clicks pass through those buttons
// to the drawn ones beneath, so a click acts the same on every row.
// Assistive technology picks the row by selecting it.
class QAEntryListView : public QListView
{
    Q_OBJECT
public:
    explicit QAEntryListView(QWidget *parent = nullptr);
    ~QAEntryListView() override;

    void setEntries(const QList<QAEntry> &entries);
    QAEntryListModel *entryModel() const { return m_model; }

    // The real buttons of the current row (hidden while the list is empty).
    TintedButton *editButton() const { return m_edit; }
    TintedButton *removeButton() const { return m_remove; }
    // Where a row's drawn button is, in viewport coordinates.
    QRect buttonRect(int row, QAEntryRowDelegate::Button button) const;

Q_SIGNALS:
    void editRequested(const QAEntry &entry);
    void removeRequested(const QAEntry &entry);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAEntryRowDelegate::Geometry rowGeometry(int row) const;
    void request(int row, QAEntryRowDelegate::Button button);
    void placeButtons();

    // First: event() reads it while the members below are being made.
    QPointer<QWidget> m_buttonLayer;
    QAEntryListModel *m_model;
    QAEntryRowDelegate *m_delegate;
    TintedButton *m_edit = nullptr; // made after the model, whose set-up already reports a current row
    TintedButton *m_remove = nullptr;
};
