/*
 * Builds the downloads page once and afterwards only brings it into line with its manager. A link
 * goes from the field through startDownload to the manager. The manager answers by signal alone:
 * errorMessageChanged and tasksChanged carry no data, so showError and showTasks read its whole
 * state again each time. m_rows, keyed by task id, lets a row widget outlive updates of its task,
 * and its buttons lead back to the manager by that same id.
 */
#include "DownloadPage.h"

#include "DownloadCard.h"
#include "DownloadManager.h"
#include "DownloadSettings.h"
#include "DownloadTaskRow.h"
#include "QtProcessRunner.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Works on its own copy, so the theme's colour stays as it was. `alpha` runs from 0 to 1.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::font(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The pixmap is drawn for the parent's pixel ratio at this moment, so `parent` must not be null.
// The label is a fixed square that layouts cannot stretch.
QLabel *symbolLabel(const QString &name, const QColor &colour, qreal pointSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const int size = SymbolIcon::pixelSizeForPointSize(pointSize);
    label->setPixmap(SymbolIcon::pixmap(name, colour, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

const QColor &systemOrange()
{
    static const QColor colour(255, 149, 0);
    return colour;
}

} // namespace

// The manager keeps a reference to the runner, so a runner must exist before it. The fallback
// runner is a child of the page and ends with it, unlike one handed in by the environment.
DownloadPage::DownloadPage(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    ProcessRunner *runner = env.processRunner;
    if (!runner)
        runner = m_ownRunner = new QtProcessRunner(this);
    m_manager = new DownloadManager(*runner, env.desktopOpener, DownloadTools::standard(), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off, this is what makes
    // long texts wrap instead of running out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette canvas = scroll->palette();
    canvas.setColor(QPalette::Window, Theme::canvas());
    scroll->setPalette(canvas);
    scroll->setBackgroundRole(QPalette::Window);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(canvas);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    scroll->setWidget(content);

    // Header: title block, then the badge at the trailing edge.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(textLabel(QStringLiteral("下载"), 25, QFont::Bold, Theme::ink(), content));
    auto *subtitle = textLabel(QStringLiteral("粘贴国内热门网站的视频或图片链接，下载到电脑。"), 13, QFont::Normal,
                               Theme::mutedInk(), content);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *badge = new DownloadCard(100, Theme::mintSoft(), QColor(), content);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 7, 10, 7);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(symbolLabel(QStringLiteral("sparkles"), Theme::mint(), 11, badge));
    badgeRow->addWidget(textLabel(QStringLiteral("支持多站点"), 11, QFont::DemiBold, Theme::mint(), badge));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);

    // Input card holding the input row.
    auto *card = new DownloadCard(16, withAlpha(Theme::mintSoft(), 0.72), QColor(), content);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    auto *inputRow = new DownloadCard(12, QColor::fromRgbF(1, 1, 1, 0.78f), withAlpha(Theme::mint(), 0.18), card);
    auto *rowLayout = new QHBoxLayout(inputRow);
    rowLayout->setContentsMargins(14, 11, 14, 11);
    rowLayout->setSpacing(10);
    auto *linkSymbol = symbolLabel(QStringLiteral("link"), Theme::mint(), 16, inputRow);
    linkSymbol->setFixedWidth(22);
    linkSymbol->setAlignment(Qt::AlignCenter);
    rowLayout->addWidget(linkSymbol);
    m_field = new QLineEdit(inputRow);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("粘贴抖音、小红书、B站等链接"));
    m_field->setAccessibleName(QStringLiteral("下载链接"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    rowLayout->addWidget(m_field, 1);
    m_start = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.down.circle.fill"), Qt::white),
                              QStringLiteral("开始下载"), inputRow);
    m_start->setCursor(Qt::PointingHandCursor);
    // The disabled colour needs HexArgb, since a plain name() drops the alpha: 0.45 becomes a
    // leading 73 in "#73rrggbb".
    m_start->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                          " border-radius: 6px; padding: 4px 9px; }"
                                          "QPushButton:disabled { background: %2; }"
                                          "QPushButton:focus { border: 2px solid %3; }")
                               .arg(Theme::mint().name(), withAlpha(Theme::mint(), 0.45).name(QColor::HexArgb),
                                    Theme::ink().name()));
    rowLayout->addWidget(m_start);
    cardLayout->addWidget(inputRow);
    column->addWidget(card);

    // Error line, only while the manager has an error.
    m_errorLine = new QWidget(content);
    auto *errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(4, 0, 4, 0);
    errorLayout->setSpacing(5);
    errorLayout->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), systemOrange(), 12, m_errorLine),
                           0, Qt::AlignTop);
    m_errorText = textLabel(QString(), 12, QFont::Normal, systemOrange(), m_errorLine);
    m_errorText->setWordWrap(true);
    // By default a QLabel guesses the format, and a message holding tags would be rendered as rich
    // text.
    m_errorText->setTextFormat(Qt::PlainText);
    errorLayout->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);

    // Empty state.
    m_emptyState = new QWidget(content);
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 70, 0, 70);
    empty->setSpacing(10);
    auto *emptySymbol = symbolLabel(QStringLiteral("arrow.down.doc"), withAlpha(Theme::mint(), 0.75), 28, m_emptyState);
    empty->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    empty->addWidget(textLabel(QStringLiteral("还没有下载任务"), 15, QFont::DemiBold, Theme::ink(), m_emptyState), 0,
                     Qt::AlignHCenter);
    auto *hint = textLabel(QStringLiteral("复制一个公开链接，粘贴到上方即可开始。"), 12, QFont::Normal, Theme::mutedInk(),
                           m_emptyState);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    empty->addWidget(hint);
    column->addWidget(m_emptyState);

    // Task rows, newest first.
    m_list = new QWidget(content);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    column->addWidget(m_list);
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);

    connect(m_field, &QLineEdit::textChanged, this, &DownloadPage::updateStartButton);
    connect(m_field, &QLineEdit::returnPressed, this, &DownloadPage::startDownload);
    connect(m_start, &QPushButton::clicked, this, &DownloadPage::startDownload);
    connect(m_manager, &DownloadManager::errorMessageChanged, this, &DownloadPage::showError);
    connect(m_manager, &DownloadManager::tasksChanged, this, &DownloadPage::showTasks);

    // Connecting emits nothing, so the first state is set by hand: button disabled, error line
    // hidden unless there is a message, and either the empty state or the list shown.
    updateStartButton();
    showError();
    showTasks();
}

// Return in the field gets here even while the button is disabled, so the blank check is needed
// here too: a field holding only spaces starts nothing.
void DownloadPage::startDownload()
{
    const QString link = m_field->text().trimmed();
    if (link.isEmpty())
        return;
    // The settings are read now: a change in the settings sheet applies to the next download.
    QUrl folder = DownloadSettings::defaultDirectoryURL();
    DownloadBrowser browser = DownloadBrowser::None;
    if (m_env.settings) {
        folder = DownloadSettings::directoryURL(*m_env.settings);
        browser = DownloadSettings::browser(*m_env.settings);
    }
    m_manager->start(link, folder, browser);
    // Cleared whether or not the manager made a task, as start() returns no result. Clearing also
    // emits textChanged, which disables the button again.
    m_field->clear();
}

// Trims just as startDownload does, so the button is enabled exactly when a press would go past
// the blank check.
void DownloadPage::updateStartButton()
{
    m_start->setEnabled(!m_field->text().trimmed().isEmpty());
}

void DownloadPage::showError()
{
    const QString message = m_manager->errorMessage();
    m_errorText->setText(message);
    m_errorText->setAccessibleName(message);
    m_errorLine->setVisible(!message.isEmpty());
}

// Matches rows to tasks by id. Rows still wanted move from m_rows to `kept`, and whatever stays
// behind belongs to removed tasks. With rows A, B and tasks C, A, a new row C is inserted at 0, A
// is then already at 1 and stays put, and B is left over.
void DownloadPage::showTasks()
{
    const QList<DownloadTask> &tasks = m_manager->tasks();
    QHash<QUuid, DownloadTaskRow *> kept;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const DownloadTask &task = tasks.at(i);
        // Gives null for an id without a row yet, which is how a new task is told apart.
        DownloadTaskRow *row = m_rows.take(task.id);
        if (row) {
            row->setTask(task);
        } else {
            const QUuid id = task.id;
            // Each button acts on this row's task, looked up by id at the press:
            // a copy, since the operation may change the list it came from.
            auto withTask = [this, id](void (DownloadManager::*operation)(const DownloadTask &)) {
                return [this, id, operation] {
                    for (const DownloadTask &t : m_manager->tasks()) {
                        if (t.id == id) {
                            const DownloadTask task = t;
                            (m_manager->*operation)(task);
                            // Leave at once: the operation may have changed the list this loop
                            // walks. When the id is no longer listed, the loop runs out and the
                            // press does nothing.
                            return;
                        }
                    }
                };
            };
            row = new DownloadTaskRow(task, withTask(&DownloadManager::cancel), withTask(&DownloadManager::open),
                                      withTask(&DownloadManager::remove), m_list);
        }
        // A new row has index -1 and so is always inserted. Inserting at `i` pushes rows of
        // removed tasks behind the kept ones, so they do not upset the indexes before they are
        // deleted.
        if (m_listLayout->indexOf(row) != i) {
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(int(i), row);
        }
        row->show();
        kept.insert(task.id, row);
    }
    // Rows of removed tasks. Deleted later: the press that removed one may still be on its way out.
    for (DownloadTaskRow *gone : std::as_const(m_rows)) {
        // Done before hiding, because Qt moves the focus on by itself when a focused widget is
        // hidden, and it could land on another row's button.
        if (gone->isAncestorOf(focusWidget()) || gone->hasFocus())
            m_field->setFocus();
        gone->hide();
        gone->deleteLater();
    }
    // Forgets the rows awaiting deletion, so a later call cannot touch a dangling pointer.
    m_rows = kept;
    m_emptyState->setVisible(tasks.isEmpty());
    m_list->setVisible(!tasks.isEmpty());
}
