/*
 * Shows the download folder and a browser picker, and writes the user's choices to the settings
 * store. The display runs the other way: valueChanged from the store calls showPath() or
 * showBrowser() according to the key, so a change made elsewhere appears here too. The folder
 * comes from a modal chooser that may be absent, and a message beneath the row reports a name that
 * cannot be stored.
 */
#include "DownloadSettingsSection.h"

#include "DownloadPathDisplay.h"
#include "DownloadSettings.h"
#include "FileChooser.h"
#include "LineLimitedLabel.h"
#include "MenuPicker.h"
#include "PlainToolTip.h"
#include "SectionText.h"
#include "SettingsStore.h"
#include "SmallButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DownloadSettingsSection::DownloadSettingsSection(SettingsStore &settings, FileChooser *chooser, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_chooser(chooser)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);

    layout->addWidget(SectionText::line(QStringLiteral("默认下载地址"), 11, QFont::Normal, Theme::mutedInk(), this));

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    auto *folder = new QLabel(this);
    folder->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder.fill"), Theme::mint(),
                                         SymbolIcon::pixelSizeForPointSize(13), devicePixelRatioF()));
    folderRow->addWidget(folder);
    // Elided in the middle, so a long path keeps its beginning and its last folder in view.
    m_path = new LineLimitedLabel(1, Qt::ElideMiddle, this);
    m_path->setFont(Theme::font(11));
    SectionText::setColour(m_path, Theme::ink());
    folderRow->addWidget(m_path, 0);
    folderRow->addStretch(1);
    m_choose = new QPushButton(QStringLiteral("选择"), this);
    SmallButtonStyle::applyBordered(m_choose);
    m_choose->setAccessibleName(m_choose->text());
    folderRow->addWidget(m_choose);
    layout->addLayout(folderRow);
    m_folderMessage =
        SectionText::note(QStringLiteral("无法使用这个文件夹：名称不是 UTF-8 编码，下载目录未更改。"), this);
    // Stays hidden until a folder choice ends with nameNotText.
    m_folderMessage->hide();
    layout->addWidget(m_folderMessage);
    connect(m_choose, &QPushButton::clicked, this, &DownloadSettingsSection::chooseDownloadDirectory);

    layout->addWidget(SectionText::note(
        QStringLiteral("下载时可读取已登录浏览器的本机状态，用于需要登录的公开内容；不会上传 Cookie。"), this));

    auto *browserRow = new QHBoxLayout;
    browserRow->setSpacing(8);
    QLabel *caption = SectionText::line(QStringLiteral("默认下载身份"), 12, QFont::Normal, Theme::ink(), this);
    browserRow->addWidget(caption);
    m_browser = new MenuPicker(this);
    // Rows follow allCases(), and showBrowser() uses a position in that list as the row index, so
    // the two must keep the same order. The raw value travels as item data and is what gets
    // stored, independent of the visible title.
    for (const DownloadBrowser &browser : DownloadBrowser::allCases())
        m_browser->addItem(browser.title(), browser.rawValue());
    m_browser->setAccessibleName(QStringLiteral("默认下载身份"));
    caption->setBuddy(m_browser);
    browserRow->addWidget(m_browser, 1);
    layout->addLayout(browserRow);
    // `activated` comes only from the user's choice, never from showing the stored one.
    connect(m_browser, &QComboBox::activated, this, [this](int index) {
        m_settings.setValue(DownloadSettings::browserKey, m_browser->itemData(index).toString());
    });

    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString &key) {
        if (key == DownloadSettings::directoryKey)
            showPath();
        else if (key == DownloadSettings::browserKey)
            showBrowser();
    });
    // The store signals changes, not what it holds already, so both displays are filled once here,
    // after their widgets exist.
    showPath();
    showBrowser();
}

void DownloadSettingsSection::showPath()
{
    m_path->setText(displayDownloadPath(DownloadSettings::directoryPath(m_settings), QDir::homePath()));
    // The tooltip carries the full path without the "~" shortening; WhiteSpacePre keeps runs of
    // spaces in folder names as they are.
    PlainToolTip::set(m_path, DownloadSettings::directoryPath(m_settings), Qt::WhiteSpacePre);
}

void DownloadSettingsSection::showBrowser()
{
    // A stored text that names no browser shows as the first row, which is
    // what downloads use then; it stays stored until the user picks a row.
    m_browser->setCurrentIndex(
        int(DownloadBrowser::allCases().indexOf(DownloadSettings::browser(m_settings))));
}

void DownloadSettingsSection::chooseDownloadDirectory()
{
    // Without a chooser the button does nothing.
    if (!m_chooser)
        return;
    // The panel runs its own event loop; keep to what outlives this section.
    SettingsStore &settings = m_settings;
    // Becomes null if the section is destroyed while the panel is open. From the panel's return
    // on, members may be reached solely through this pointer after a check.
    const QPointer<DownloadSettingsSection> section(this);
    const FileChooser::FolderChoice choice =
        m_chooser->chooseFolder(QStringLiteral("选择下载目录"), DownloadSettings::directoryPath(settings));
    // Stored even when the section is gone. The path label is not set here; showPath() runs when
    // valueChanged reports the key.
    if (choice.outcome == FileChooser::FolderChoice::Outcome::chosen && !choice.path.isEmpty())
        settings.setValue(DownloadSettings::directoryKey, choice.path);
    // Cancelling or picking a usable folder also passes here and hides an earlier message.
    if (section)
        section->m_folderMessage->setVisible(choice.outcome == FileChooser::FolderChoice::Outcome::nameNotText);
}
