#include "QAEntryListView.h"

#include "QAEntryListModel.h"
#include "TintedButton.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

QAEntryListView::QAEntryListView(QWidget *parent)
    : QListView(parent), m_model(new QAEntryListModel(this)), m_delegate(new QAEntryRowDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Selecting is how assistive technology picks a row: the picked row
    // becomes the current one, whose buttons are published.
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection &selected) {
        if (!selected.indexes().isEmpty() && selected.indexes().first() != currentIndex())
            selectionModel()->setCurrentIndex(selected.indexes().first(), QItemSelectionModel::NoUpdate);
    });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    // Large lists are laid out in steps, so the page shows at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("我的问答"));
    verticalScrollBar()->setSingleStep(20);

    // Qt's accessible list publishes its rows and nothing inside the list:
    // the buttons lie on a layer over the viewport that is the list's
    // sibling. It clips them to the viewport, and clicks pass through it.
    m_buttonLayer = new QWidget(parent ? parent : this);
    m_buttonLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto makeButton = [this](const QString &caption) {
        auto *button = new TintedButton(caption, TintedButton::Kind::borderless, m_buttonLayer);
        button->setFont(QAEntryRowDelegate::buttonFont());
        // The drawn button beneath takes the clicks.
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
        button->hide();
        return button;
    };
    m_edit = makeButton(QStringLiteral("编辑"));
    m_remove = makeButton(QStringLiteral("删除"));
    m_remove->setDestructive(true);
    setTabOrder(this, m_edit);
    setTabOrder(m_edit, m_remove);
    connect(m_edit, &QPushButton::clicked, this,
            [this] { request(currentIndex().row(), QAEntryRowDelegate::Button::edit); });
    connect(m_remove, &QPushButton::clicked, this,
            [this] { request(currentIndex().row(), QAEntryRowDelegate::Button::remove); });

    m_delegate->setCoveredRow([this](const QModelIndex &index) { return !m_edit->isHidden() && index == currentIndex(); });
    connect(m_delegate, &QAEntryRowDelegate::buttonClicked, this,
            [this](const QModelIndex &index, QAEntryRowDelegate::Button button) { request(index.row(), button); });
}

QAEntryListView::~QAEntryListView()
{
    if (m_buttonLayer && m_buttonLayer->parentWidget() != this)
        delete m_buttonLayer;
}

void QAEntryListView::setEntries(const QList<QAEntry> &entries)
{
    m_model->setEntries(entries);
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    placeButtons();
}

QAEntryRowDelegate::Geometry QAEntryListView::rowGeometry(int row) const
{
    return QAEntryRowDelegate::geometry(visualRect(m_model->index(row)), row == m_model->rowCount() - 1);
}

QRect QAEntryListView::buttonRect(int row, QAEntryRowDelegate::Button button) const
{
    const QAEntryRowDelegate::Geometry g = rowGeometry(row);
    return button == QAEntryRowDelegate::Button::edit ? g.edit : g.remove;
}

void QAEntryListView::request(int row, QAEntryRowDelegate::Button button)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QAEntry entry = m_model->entry(row);
    if (button == QAEntryRowDelegate::Button::edit)
        Q_EMIT editRequested(entry);
    else
        Q_EMIT removeRequested(entry);
}

void QAEntryListView::placeButtons()
{
    if (!m_edit || !m_remove)
        return;
    QWidget *host = m_buttonLayer->parentWidget();
    m_buttonLayer->setGeometry(QRect(viewport()->mapTo(host, QPoint(0, 0)), viewport()->size()));
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // A focused button that goes away hands the focus to the list.
        if (m_edit->hasFocus() || m_remove->hasFocus())
            setFocus(Qt::OtherFocusReason);
        m_edit->hide();
        m_remove->hide();
        return;
    }
    const QString question = current.data(Qt::AccessibleTextRole).toString();
    for (auto [button, which] : {std::pair{m_edit, QAEntryRowDelegate::Button::edit},
                                  std::pair{m_remove, QAEntryRowDelegate::Button::remove}}) {
        button->setGeometry(buttonRect(current.row(), which));
        // Which row the button acts on, for a screen reader.
        button->setAccessibleDescription(question);
        button->show();
    }
    viewport()->update();
}

void QAEntryListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    placeButtons();
}

void QAEntryListView::updateGeometries()
{
    QListView::updateGeometries();
    placeButtons();
}

void QAEntryListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeButtons();
}

void QAEntryListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // A removed current row hands over to the row above, as the selection
    // model does; the base class's single-selection rule would pick the row
    // below instead (and select it).
    setSelectionMode(QAbstractItemView::NoSelection);
    QListView::rowsAboutToBeRemoved(parent, start, end);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void QAEntryListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    placeButtons();
}

void QAEntryListView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::ParentChange && m_buttonLayer) {
        m_buttonLayer->setParent(parentWidget() ? parentWidget() : this);
        m_buttonLayer->setVisible(!isHidden());
        m_buttonLayer->raise();
        placeButtons();
    }
}

bool QAEntryListView::event(QEvent *event)
{
    // The layer is shown, hidden and moved with the list.
    if (m_buttonLayer && m_buttonLayer->parentWidget() != this) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_buttonLayer->setVisible(event->type() == QEvent::Show);
        else if (event->type() == QEvent::Move)
            placeButtons();
    }
    return QListView::event(event);
}

void QAEntryListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void QAEntryListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void QAEntryListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click on a row's button is no second
    // click: the first has acted already, maybe on a row that has since
    // moved away from under the pointer. (The base class would replay it as
    // a press.)
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && QAEntryRowDelegate::buttonAt(rowGeometry(index.row()), pos)) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

bool QAEntryListView::eventFilter(QObject *watched, QEvent *event)
{
    // Tabbing onto a row's button brings that row into view.
    if ((watched == m_edit || watched == m_remove) && event->type() == QEvent::FocusIn)
        scrollTo(currentIndex());
    return QListView::eventFilter(watched, event);
}
