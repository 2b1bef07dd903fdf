#pragma once

#include <QWidget>

class FileChooser;
class LineLimitedLabel;
class MenuPicker;
class QLabel;
class QPushButton;
class SettingsStore;

// Where downloads are saved and whose browser sign-in the downloader may
// use. The folder is written only when the user confirms one in the folder
// panel, the browser only when the user picks a row.
class DownloadSettingsSection : public QWidget
{
    Q_OBJECT
public:
    DownloadSettingsSection(SettingsStore &settings, FileChooser *chooser, QWidget *parent = nullptr);

    LineLimitedLabel *pathLabel() const { return m_path; }
    QPushButton *chooseButton() const { return m_choose; }
    // Says why the folder last picked was not taken; hidden otherwise.
    QLabel *folderMessage() const { return m_folderMessage; }
    MenuPicker *browserPicker() const { return m_browser; }

    // Runs the modal folder panel and stores a confirmed folder that its
    // text names: one whose name is not UTF-8 is not stored, and said so.
    void chooseDownloadDirectory();

private:
    void showPath();
    void showBrowser();

    SettingsStore &m_settings;
    FileChooser *m_chooser;
    LineLimitedLabel *m_path;
    QPushButton *m_choose;
    QLabel *m_folderMessage;
    MenuPicker *m_browser;
};
