/*
 * Builds the Q&A page and keeps it in step with ClipboardStore. Control runs in a circle: the
 * user's actions call the store, the store's change signals run the show... methods, and these
 * read the store's state afresh into the widgets. The constructor therefore makes all widgets
 * first, then connects them, then fills them once. Adding and editing an entry both go through
 * openEditor, which allows one sheet at a time and hands the result to the store.
 */
#include "QuestionAnswersPage.h"

#include "ClipboardStore.h"
#include "QAEditorSheet.h"
#include "QAEntryListModel.h"
#include "QAEntryListView.h"
#include "RoundedBox.h"
#include "RoundedTextField.h"
#include "TextLines.h"
#include "Theme.h"
#include "TintedButton.h"
#include "VerbatimTextEdit.h"
#include "WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Plain text keeps markup in a message, such as "<b>", visible as typed instead of letting QLabel
// interpret it. The parent owns the label.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}
} // namespace

QColor QuestionAnswersPage::matchedColor()
{
    return QColor::fromRgbF(0.10f, 0.43f, 0.34f);
}

QuestionAnswersPage::QuestionAnswersPage(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);

    layout->addWidget(label(QStringLiteral("问答"), Theme::font(22, QFont::Bold), Theme::ink(), this));
    layout->addWidget(label(QStringLiteral("复制问题后会自动识别，答案会直接显示在这里"), Theme::font(12),
                            Theme::mutedInk(), this));

    auto *questionRow = new QHBoxLayout;
    questionRow->setSpacing(8);
    m_question = new RoundedTextField(QStringLiteral("搜索或识别问题"), this);
    // The same limit by which showQuestion cuts the store's text, so field and cut text can be
    // compared.
    m_question->setMaxLength(questionLimit);
    m_readClipboard = new TintedButton(QStringLiteral("读取剪贴板"), TintedButton::Kind::borderedProminent, this);
    questionRow->addWidget(m_question, 1);
    questionRow->addWidget(m_readClipboard);
    layout->addLayout(questionRow);

    // The answer area and the list share the height that is left.
    layout->addWidget(buildResultPanel(), 1);
    // Like buildResultPanel above, this also sets the button members, so both must run before the
    // tab order and the connections below use them.
    layout->addLayout(buildListHeader());
    // Under the buttons it speaks for, in the hint's small muted type.
    m_transferMessage = label(QString(), Theme::font(12), Theme::mutedInk(), this);
    layout->addWidget(m_transferMessage);
    m_partialList = label(QString(), Theme::font(12), Theme::mutedInk(), this);
    layout->addWidget(m_partialList);

    m_list = new QAEntryListView(this);
    layout->addWidget(m_list, 1);

    // The calls form a chain, each placing its second widget right after its first. A new control
    // has to be linked to both its neighbours, or Tab reaches it out of turn.
    setTabOrder(m_question, m_readClipboard);
    setTabOrder(m_readClipboard, m_copyAnswer);
    setTabOrder(m_copyAnswer, m_new);
    setTabOrder(m_new, m_template);
    setTabOrder(m_template, m_import);
    setTabOrder(m_import, m_export);
    setTabOrder(m_export, m_list);
    setTabOrder(m_list, m_list->editButton());
    setTabOrder(m_list->editButton(), m_list->removeButton());

    // Every edit goes to recognition at once; the store's text comes back only
    // when it differs, so the cursor stays where the user left it.
    connect(m_question, &QLineEdit::textEdited, this, [this](const QString &text) { m_env.store->setQAQuestion(text); });
    connect(m_readClipboard, &QPushButton::clicked, this, [this] { m_env.store->readQAQuestionFromClipboard(); });
    connect(m_copyAnswer, &QPushButton::clicked, this, [this] { m_env.store->copyAnswer(); });
    // A new entry is an edit of an empty one, so it takes the same path as "编辑".
    connect(m_new, &QPushButton::clicked, this, [this] { openEditor(QAEntry(QString(), QString())); });
    // The template and the real list leave through the same call; only the flag tells them apart.
    connect(m_template, &QPushButton::clicked, this, [this] { m_env.store->exportQA(true); });
    connect(m_import, &QPushButton::clicked, this, [this] { m_env.store->importQA(); });
    connect(m_export, &QPushButton::clicked, this, [this] { m_env.store->exportQA(false); });
    connect(m_list, &QAEntryListView::editRequested, this, &QuestionAnswersPage::openEditor);
    connect(m_list, &QAEntryListView::removeRequested, this,
            [this](const QAEntry &entry) { m_env.store->removeQA(entry); });

    ClipboardStore *store = m_env.store;
    connect(store, &ClipboardStore::qaQuestionChanged, this, &QuestionAnswersPage::showQuestion);
    // The matched question and the answer share one slot, because showMatch redraws heading,
    // colour, answer and copy button together.
    connect(store, &ClipboardStore::qaMatchedQuestionChanged, this, &QuestionAnswersPage::showMatch);
    connect(store, &ClipboardStore::qaAnswerChanged, this, &QuestionAnswersPage::showMatch);
    connect(store, &ClipboardStore::qaEntriesChanged, this, &QuestionAnswersPage::showEntries);
    connect(store, &ClipboardStore::qaTransferMessageChanged, this, &QuestionAnswersPage::showTransferMessage);
    connect(store, &ClipboardStore::isLoadingQAChanged, this, &QuestionAnswersPage::showSaveBlocked);
    // The signals report only later changes, so what the store already holds is read once here.
    // showSaveBlocked is not needed: no sheet is open yet, and openEditor calls it for each new
    // one.
    showQuestion();
    showMatch();
    showTransferMessage();
    showEntries();
}

void QuestionAnswersPage::showEntries()
{
    const ClipboardStore *store = m_env.store;
    m_list->setEntries(store->qaEntries());
    const qsizetype left = store->qaEntriesLeftInFile();
    // If the store holds 5000 entries and 20 more stay in the file, the notice names 5000 and 20.
    // With nothing left over it is emptied and hidden, since a visible empty label would still
    // take room in the layout.
    m_partialList->setText(left == 0 ? QString()
                                     : QStringLiteral("问答列表过大：只显示和识别前 %1 条，导出也只含这些；"
                                                      "其余 %2 条原样保留在问答文件中。")
                                           .arg(store->qaEntries().size())
                                           .arg(left));
    m_partialList->setVisible(left > 0);
}

QWidget *QuestionAnswersPage::buildResultPanel()
{
    auto *panel = new RoundedBox(Theme::mintSoft(), 12, this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(9);

    // A long matched question stops at a few lines instead of pushing the list off the page.
    m_match = new WrappingLabel(matchLineLimit, panel);
    m_match->setFont(Theme::font(14, QFont::DemiBold));
    layout->addWidget(m_match);

    // Read-only, yet drawn as readable text, never greyed; it takes no focus.
    // A long answer shows its beginning; "复制答案" copies all of it.
    m_answer = new VerbatimTextEdit(panel);
    m_answer->setReadOnly(true);
    m_answer->setFocusPolicy(Qt::NoFocus);
    m_answer->setFrameShape(QFrame::NoFrame);
    m_answer->setFont(Theme::font(14));
    m_answer->setMinimumHeight(72);
    // The vertical size hint is ignored, so a long answer cannot claim height from the list; the
    // minimum of 72 keeps some of it in view.
    m_answer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_answer->setAccessibleName(QStringLiteral("答案"));
    QPalette palette = m_answer->palette();
    // Without a colour group, setColor sets the colour for the active, inactive and disabled
    // states alike.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Theme::primaryText());
    m_answer->setPalette(palette);
    layout->addWidget(m_answer);

    auto *copyRow = new QHBoxLayout;
    copyRow->addStretch(1);
    m_copyAnswer = new TintedButton(QStringLiteral("复制答案"), TintedButton::Kind::borderedProminent, panel);
    copyRow->addWidget(m_copyAnswer);
    layout->addLayout(copyRow);
    return panel;
}

// Returns a bare layout that owns no widgets: the title and buttons are children of the page, and
// the caller has to add the layout to its own.
QLayout *QuestionAnswersPage::buildListHeader()
{
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = label(QStringLiteral("我的问答"), Theme::font(16, QFont::Bold), Theme::primaryText(), this);
    // The helper turns wrapping on; next to the stretch and the buttons, a wrapping title could be
    // squeezed onto several lines.
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    // Buttons appear from left to right in the order of these calls, the same order the
    // constructor gives to Tab.
    const auto add = [&](const QString &caption) {
        auto *button = new TintedButton(caption, TintedButton::Kind::bordered, this);
        header->addWidget(button);
        return button;
    };
    m_new = add(QStringLiteral("新建"));
    m_template = add(QStringLiteral("下载模板"));
    m_import = add(QStringLiteral("导入"));
    m_export = add(QStringLiteral("导出"));
    return header;
}

void QuestionAnswersPage::showQuestion()
{
    // A text too long for the field shows its beginning; an edit then makes
    // that beginning, as edited, the question.
    const QString whole = m_env.store->qaQuestion();
    const QString question = TextLines::prefix(whole, questionLimit);
    // Compared with the cut text, because the field never holds more. Against the whole text, a
    // question over the limit would differ each time and the cursor would jump on every signal.
    if (m_question->text() == question)
        return;
    // setText does not emit textEdited, so the cut text is not sent back to the store as a new
    // question.
    m_question->setText(question);
    // setText leaves the cursor at the end, which would scroll a long text to its last part;
    // position 0 shows the beginning.
    if (question.size() < whole.size())
        m_question->setCursorPosition(0);
}

void QuestionAnswersPage::showMatch()
{
    const ClipboardStore *store = m_env.store;
    // An entry whose question is empty can match by an alias or keyword: it
    // is shown as the list shows it.
    const bool hasMatch = store->hasQAMatch();
    // Running recognition comes first, so its notice replaces a match the store may still report.
    if (store->isRecognizingQA())
        m_match->setText(QStringLiteral("正在识别…"));
    else if (hasMatch)
        m_match->setText(QStringLiteral("问题：")
                         + TextLines::prefix(QAEntryListModel::shownQuestion(store->qaMatchedQuestion())));
    else
        m_match->setText(QStringLiteral("还没有匹配的问题"));
    QPalette palette = m_match->palette();
    // The colour follows hasMatch alone, whichever of the three texts is shown.
    palette.setColor(QPalette::WindowText, hasMatch ? matchedColor() : Theme::mutedInk());
    m_match->setPalette(palette);

    const QString answer = store->qaAnswer();
    // Two signals lead here, so the answer may be the one already shown; it is then not set again.
    if (m_answer->text() != answer)
        m_answer->setText(answer);
    m_copyAnswer->setEnabled(!answer.isEmpty());
}

// Runs each time the page is shown, also when a minimised window comes back. The widgets are not
// refreshed here: a changed list arrives through qaEntriesChanged.
void QuestionAnswersPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A list file that could not be read may read now.
    m_env.store->readQAFileAgain();
}

void QuestionAnswersPage::showTransferMessage()
{
    const QString message = m_env.store->qaTransferMessage();
    m_transferMessage->setText(message);
    m_transferMessage->setVisible(!message.isEmpty());
}

void QuestionAnswersPage::showSaveBlocked()
{
    // Does nothing while there is no sheet. An empty reason lifts the block, so one call serves
    // both the start and the end of loading.
    if (m_sheet)
        m_sheet->setSaveBlocked(m_env.store->isLoadingQA() ? QStringLiteral("问答列表还在读取中，读取完成后才能保存。")
                                                         : QString());
}

QAEditorSheet *QuestionAnswersPage::editorSheet() const
{
    // A closed sheet is deleted a little after it reports finished. The flag drops at once, so a
    // sheet on its way out is not returned.
    return m_showingEditor ? m_sheet.data() : nullptr;
}

void QuestionAnswersPage::openEditor(const QAEntry &entry)
{
    if (m_showingEditor)
        return; // one sheet at a time
    // Set only after the check above, so a refused request leaves the entry being edited as it
    // was.
    m_editingEntry = entry;
    // A window-modal sheet, built fresh with its own copy of the entry. It is
    // the page's child, so it goes when the page goes (a sign-out, say).
    auto *sheet = new QAEditorSheet(
        *m_editingEntry, [this](const QAEntry &edited) { return m_env.store->saveQA(edited); }, this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // The store may already be loading, and its signal would tell only of the next change. This
    // must follow the assignment of m_sheet, which it reads.
    showSaveBlocked();
    // finished comes after both accepting and rejecting, so one handler covers saving and
    // cancelling.
    connect(sheet, &QDialog::finished, this, [this] {
        m_showingEditor = false;
        Q_EMIT showingEditorChanged();
    });
    // Raised before the signal below, so a slot that asks editorSheet() gets the sheet. open()
    // returns at once and does not wait for the sheet to close.
    m_showingEditor = true;
    sheet->open();
    Q_EMIT showingEditorChanged();
}
