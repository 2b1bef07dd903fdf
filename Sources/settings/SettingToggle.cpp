#include "SettingToggle.h"

#include "ClickActionAccessible.h"
#include "SettingsStore.h"
#include "Theme.h"

SettingToggle::SettingToggle(const QString &caption, const QString &key, bool defaultValue, SettingsStore &settings,
                             QWidget *parent)
    : QCheckBox(parent), m_key(key), m_default(defaultValue), m_settings(settings)
{
    // Before the caption: naming the box may already ask for its interface.
    ClickActionAccessible::install(this);
    setText(caption);
    setFont(Theme::font(13));
    setAccessibleName(caption);
    showStored();
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString &changed) {
        if (changed == m_key)
            showStored();
    });
    // `clicked` comes only from the user (mouse, Space, the accessibility
    // action); setChecked while showing the stored value never stores.
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        m_settings.setValue(m_key, on);
        Q_EMIT switched(on);
    });
}

void SettingToggle::showStored()
{
    setChecked(m_settings.boolValue(m_key, m_default));
}
