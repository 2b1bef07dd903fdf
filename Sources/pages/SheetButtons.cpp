/*
 * Builds the row, adds it to the caller's layout and returns both buttons for the caller to
 * connect.
 */
#include "SheetButtons.h"

#include "TintedButton.h"

#include <QHBoxLayout>

SheetButtons SheetButtons::addTo(QBoxLayout *layout, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretch comes first and takes the spare width, pushing the buttons to the trailing edge.
    row->addStretch(1);
    SheetButtons buttons;
    buttons.cancel = new TintedButton(QStringLiteral("取消"), TintedButton::Kind::bordered, parent);
    buttons.save = new TintedButton(QStringLiteral("保存"), TintedButton::Kind::borderedProminent, parent);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.save);
    layout->addLayout(row);
    return buttons;
}
