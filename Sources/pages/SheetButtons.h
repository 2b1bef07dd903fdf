#pragma once

class QBoxLayout;
class QWidget;
class TintedButton;

// The trailing "取消" / "保存" row of the pages' sheets. Neither button is a
// default, so Return in a field presses nothing.
struct SheetButtons
{
    TintedButton *cancel = nullptr;
    TintedButton *save = nullptr;

    static SheetButtons addTo(QBoxLayout *layout, QWidget *parent);
};
