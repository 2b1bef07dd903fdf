#include "DownloadPage.h"

#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

DownloadPage::DownloadPage(const AppEnvironment &env, QWidget *parent) : QWidget(parent), m_env(env)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("下载"), this);
    title->setFont(Theme::font(20, QFont::Bold));
    layout->addWidget(title);

    auto *note = new QLabel(QStringLiteral("下载功能即将推出"), this);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, Theme::mutedInk());
    note->setPalette(palette);
    layout->addWidget(note);
    layout->addStretch(1);
}
