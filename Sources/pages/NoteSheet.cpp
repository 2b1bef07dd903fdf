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
    : QDialog(parent), m_onSave(std::move(onSave)), m_initial(initial)
{
    setWindowTitle(QStringLiteral("添加标签或备注"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::canvas());
    setPalette(pal);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(
        PageControls::label(QStringLiteral("添加标签或备注"), Theme::font(17, QFont::Bold), Theme::ink(), this));

    m_field = new QLineEdit(this);
    // A line field cuts its text at its length bound and measures all of it at
    // every key: a longer note shows only its start.
    m_longNote = initial.size() > m_field->maxLength();
    m_field->setText(m_longNote ? TextLines::prefix(initial) : initial);
    if (m_longNote)
        m_field->setCursorPosition(0); // its start in view
    m_field->setPlaceholderText(QStringLiteral("备注（可选）"));
    m_field->setAccessibleName(QStringLiteral("备注"));
    m_field->setFont(Theme::font(13));
    m_field->setFixedWidth(380 - 48); // the sheet is 380 wide
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid rgba(0,0,0,0.2);"
                                          " border-radius: 5px; padding: 4px 6px; }"
                                          "QLineEdit:focus { border: 2px solid rgba(33,184,153,0.6); padding: 3px 5px; }"));
    layout->addWidget(m_field);

    m_longNotice = PageControls::label(QStringLiteral("备注较长，这里只显示开头部分；不修改直接保存时全文不变。"),
                                       Theme::font(11), Theme::mutedInk(), this);
    m_longNotice->setTextFormat(Qt::PlainText);
    m_longNotice->setWordWrap(true);
    m_longNotice->setFixedWidth(380 - 48);
    m_longNotice->setVisible(m_longNote);
    layout->addWidget(m_longNotice);

    const SheetButtons buttons = SheetButtons::addTo(layout, this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_onSave)
            m_onSave(m_longNote && !m_field->isModified() ? m_initial : m_field->text());
        accept();
    });
}
