/*
 * Edits one note in a line field and passes the result to a callback on save. The constructor
 * splits a long note into a shown start and a kept remainder in m_note, and the field holds just
 * the start. Saving puts the edited start back into m_note and hands over the whole text;
 * cancelling leaves the callback uncalled.
 */
#include "NoteSheet.h"

#include "PageControls.h"
#include "SheetButtons.h"
#include "TextLines.h"
#include "Theme.h"
#include "TintedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NoteSheet::NoteSheet(const QString &initial, std::function<void(const QString &)> onSave, QWidget *parent)
    : QDialog(parent), m_onSave(std::move(onSave))
{
    setWindowTitle(QStringLiteral("添加标签或备注"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::canvas());
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    // The sheet follows its content's size hint, so it is taller when the long-note notice is
    // visible.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(
        PageControls::label(QStringLiteral("添加标签或备注"), Theme::font(17, QFont::Bold), Theme::ink(), this));

    m_field = new QLineEdit(this);
    // A line field cuts its text at its length bound and measures all of it at
    // every key: a longer note shows only its start.
    const bool longNote = initial.size() > m_field->maxLength();
    // A note that fits uses its own length as the limit and is shown whole.
    m_note = PartlyShownText(initial, longNote ? TextLines::shownLimit : initial.size());
    m_field->setText(m_note.shown());
    // setText() leaves the cursor at the end, which would scroll the field there.
    if (longNote)
        m_field->setCursorPosition(0); // its start in view
    m_field->setPlaceholderText(QStringLiteral("备注（可选）"));
    m_field->setAccessibleName(QStringLiteral("备注"));
    m_field->setFont(Theme::font(13));
    m_field->setFixedWidth(380 - 48); // the sheet is 380 wide
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid rgba(0,0,0,0.2);"
                                          " border-radius: 5px; padding: 4px 6px; }"
                                          "QLineEdit:focus { border: 2px solid rgba(33,184,153,0.6); padding: 3px 5px; }"));
    layout->addWidget(m_field);

    m_longNotice = PageControls::label(QStringLiteral("备注很长，这里只显示和编辑它的开头，其余部分保存时保持原样。"),
                                       Theme::font(11), Theme::mutedInk(), this);
    m_longNotice->setTextFormat(Qt::PlainText);
    m_longNotice->setWordWrap(true);
    m_longNotice->setFixedWidth(380 - 48);
    m_longNotice->setVisible(longNote);
    layout->addWidget(m_longNotice);

    const SheetButtons buttons = SheetButtons::addTo(layout, this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Replaces the shown start alone: if "abc" of "abcdef" was shown and now reads "x", the
        // callback gets "xdef".
        m_note.setShown(m_field->text());
        if (m_onSave)
            m_onSave(m_note.text());
        accept();
    });
}
