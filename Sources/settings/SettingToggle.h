#pragma once

#include <QCheckBox>

class SettingsStore;

// A check box bound to one Boolean of the stored settings. It shows the
// stored value (the default while none is stored, which it never writes),
// follows changes made elsewhere, and stores the new value only when the
// user switches it; `switched` follows each such store.
class SettingToggle : public QCheckBox
{
    Q_OBJECT
public:
    SettingToggle(const QString &caption, const QString &key, bool defaultValue, SettingsStore &settings,
                  QWidget *parent = nullptr);

    const QString &key() const { return m_key; }

Q_SIGNALS:
    void switched(bool on);

private:
    void showStored();

    QString m_key;
    bool m_default;
    SettingsStore &m_settings;
};
