/*
 * Edits a copy of one question-and-answer entry and offers the result to a save callback. The line
 * fields and the checkbox write into m_entry as they change, while the answer stays in its editor
 * until entry() joins the two. The callback can refuse the save, which keeps the sheet open, and
 * setSaveBlocked() can disable saving with a visible reason.
 */
#include "QAEditorSheet.h"

#include "RoundedBox.h"
#include "RoundedTextField.h"
#include "SheetButtons.h"
#include "Theme.h"
#include "TintedButton.h"
#include "VerbatimTextEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int answerHeight = 90;

QColor systemGray(qreal opacity)
{
    return QColor::fromRgbF(0.56f, 0.56f, 0.58f, float(opacity));
}

// A line of small muted text about the sheet.
QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    // Plain text keeps a reason given to setSaveBlocked() from being read as markup.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(Theme::font(12));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Theme::mutedInk());
    note->setPalette(palette);
    return note;
}
} // namespace

QAEditorSheet::QAEditorSheet(const QAEntry &entry, SaveCallback onSave, QWidget *parent)
    : QDialog(parent), m_entry(entry), m_onSave(std::move(onSave))
{
    setFixedWidth(sheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    m_title = new QLabel(this);
    m_title->setFont(Theme::font(17, QFont::Bold)); // the title-2 text style
    layout->addWidget(m_title);

    m_question = addField(QStringLiteral("问题"), &QAEntry::question);
    // Connected after addField() made its own connection. Slots run in the order of connection, so
    // m_entry already holds the new question when the title is worked out from it.
    connect(m_question, &QLineEdit::textChanged, this, &QAEditorSheet::updateTitle);

    // The answer: several lines, outlined, with no caption of its own.
    auto *answerBox = new RoundedBox(Qt::white, 7, this);
    answerBox->setOutline(systemGray(0.25));
    answerBox->setFixedHeight(answerHeight);
    auto *answerLayout = new QVBoxLayout(answerBox);
    answerLayout->setContentsMargins(3, 3, 3, 3);
    m_answer = new VerbatimTextEdit(answerBox);
    m_answer->setFrameShape(QFrame::NoFrame);
    m_answer->setFont(Theme::font(13));
    m_answer->setText(m_entry.answer);
    m_answer->setTabChangesFocus(true); // Tab goes on to the next field
    m_answer->setAccessibleName(QStringLiteral("答案"));
    m_answer->viewport()->setAutoFillBackground(false);
    m_answer->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: rgba(0,0,0,217); }"));
    answerLayout->addWidget(m_answer);
    // What the user did not touch comes back as it was. The answer is read
    // when asked for: a copy held here would make every key copy all of it.
    layout->addWidget(answerBox);
    // Asked after setText(), since the answer in the editor decides whether the notice is needed.
    if (m_answer->isCut())
        layout->addWidget(
            noteLabel(QStringLiteral("答案很长，这里只显示和编辑它的开头，其余部分保存时保持原样。"), this));

    m_aliases = addField(QStringLiteral("别名（用 | 分隔）"), &QAEntry::aliases);
    m_keywords = addField(QStringLiteral("关键词（用 | 分隔）"), &QAEntry::keywords);
    m_category = addField(QStringLiteral("分类"), &QAEntry::category);
    m_note = addField(QStringLiteral("备注"), &QAEntry::note);

    m_enabled = new QCheckBox(QStringLiteral("启用"), this);
    m_enabled->setFont(Theme::font(13));
    m_enabled->setChecked(m_entry.enabled);
    // toggled, not clicked: assistive technology's Toggle action sends only toggled.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_entry.enabled = on; });
    layout->addWidget(m_enabled);

    m_saveBlocked = noteLabel(QString(), this);
    m_saveBlocked->hide();
    layout->addWidget(m_saveBlocked);

    const SheetButtons buttons = SheetButtons::addTo(layout, this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A callback that returns false leaves the sheet open with the edits in place. Without a
    // callback the sheet simply closes as accepted.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_onSave || m_onSave(this->entry()))
            accept();
    });

    m_question->setFocus(Qt::OtherFocusReason);
    // The question was filled in before its change signal was connected, so the first title has to
    // be set here.
    updateTitle();
    // The height follows the content.
    setFixedHeight(sizeHint().height());
}

// An empty reason hides the line and enables saving again. The height is fixed, so it must be
// worked out anew whenever the line comes or goes.
void QAEditorSheet::setSaveBlocked(const QString &reason)
{
    m_saveBlocked->setText(reason);
    m_saveBlocked->setVisible(!reason.isEmpty());
    m_save->setEnabled(reason.isEmpty());
    setFixedHeight(sizeHint().height());
}

// The member pointer lets one function serve the question, aliases, keywords, category and note.
// The text is set before connecting, so filling the field writes nothing back. The field goes to
// the end of the layout, so the order of calls is the order on screen, and the constructor must
// have installed its box layout first.
QLineEdit *QAEditorSheet::addField(const QString &placeholder, QString QAEntry::*field)
{
    auto *edit = new RoundedTextField(placeholder, this);
    edit->setText(m_entry.*field);
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &text) { m_entry.*field = text; });
    static_cast<QBoxLayout *>(layout())->addWidget(edit);
    return edit;
}

// Returns a copy and leaves m_entry.answer at the text the sheet was opened with, so callers that
// need the edited answer must come through here.
QAEntry QAEditorSheet::entry() const
{
    QAEntry edited = m_entry;
    edited.answer = m_answer->text();
    return edited;
}

// Goes by the question's current text, so the title changes as soon as the field is emptied or
// gets its first character.
QString QAEditorSheet::title() const
{
    return m_entry.question.isEmpty() ? QStringLiteral("新建问答") : QStringLiteral("编辑问答");
}

void QAEditorSheet::updateTitle()
{
    m_title->setText(title());
    setWindowTitle(title());
}
