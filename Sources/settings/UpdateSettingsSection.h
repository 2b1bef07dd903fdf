#pragma once

#include <QWidget>

class LineLimitedLabel;
class QLabel;
class QPushButton;
class UpdateService;

// The running version, a newer release with its notes, the check and the
// download-and-open of the update, and the update service's status text.
// It follows the service's published state and starts nothing by itself.
class UpdateSettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateSettingsSection(UpdateService &service, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }
    QWidget *releaseBox() const { return m_releaseBox; }
    QLabel *releaseTitle() const { return m_releaseTitle; }
    LineLimitedLabel *notesLabel() const { return m_notes; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *checkButton() const { return m_check; }
    QLabel *statusLabel() const { return m_status; }

private:
    void showState();

    UpdateService &m_service;
    QLabel *m_version;
    QWidget *m_releaseBox;
    QLabel *m_releaseTitle;
    LineLimitedLabel *m_notes;
    QPushButton *m_install;
    QPushButton *m_check;
    QLabel *m_status;
};
