/*
 * Builds a fixed column of symbol, title and body text in the constructor; nothing changes it
 * afterwards.
 */
#include "TeamPlaceholder.h"

#include "SymbolIcon.h"
#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

TeamPlaceholder::TeamPlaceholder(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // vertically centred.
    layout->addStretch(1);

    auto *symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("person.3.fill"), Theme::mint(),
                                         SymbolIcon::pixelSizeForPointSize(36), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    auto *title = new QLabel(QStringLiteral("团队"), this);
    title->setFont(Theme::font(17, QFont::Bold)); // the title-2 text style
    title->setAlignment(Qt::AlignCenter);
    // palette() gives a read-only reference, so a copy is changed and set back; only the text
    // colour differs.
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::primaryText());
    title->setPalette(titlePalette);
    layout->addWidget(title);

    auto *body = new QLabel(QStringLiteral("团队空间将在原生版第二阶段接入"), this);
    body->setFont(Theme::font(13));
    body->setAlignment(Qt::AlignCenter);
    // Lets the sentence break on a narrow page instead of forcing the page to its full width.
    body->setWordWrap(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::WindowText, Theme::mutedInk());
    body->setPalette(bodyPalette);
    layout->addWidget(body);

    layout->addStretch(1);
}
