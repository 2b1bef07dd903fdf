#pragma once

#include <QWidget>

class ClipboardStore;
class LineLimitedLabel;
class QPushButton;
class SettingToggle;
class SettingsStore;

// What the clipboard history keeps (four toggles) and the import of the
// earlier product's history, with its outcome.
class CaptureSettingsSection : public QWidget
{
    Q_OBJECT
public:
    CaptureSettingsSection(SettingsStore &settings, ClipboardStore &store, QWidget *parent = nullptr);

    QList<SettingToggle *> toggles() const { return m_toggles; }
    QPushButton *importButton() const { return m_import; }
    LineLimitedLabel *messageLabel() const { return m_message; }

private:
    void showMessage();

    ClipboardStore &m_store;
    QList<SettingToggle *> m_toggles;
    QPushButton *m_import;
    LineLimitedLabel *m_message;
};
