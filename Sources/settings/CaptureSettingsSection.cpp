/*
 * Lays out a column of capture toggles, a divider, an import button and a message line. The
 * toggles get the settings store directly and this class keeps no copy of their state. The import
 * button calls the clipboard store, whose outcome comes back through migrationMessageChanged and
 * is displayed by showMessage().
 */
#include "CaptureSettingsSection.h"

#include "ClipboardStore.h"
#include "LineLimitedLabel.h"
#include "SectionText.h"
#include "SettingToggle.h"
#include "SmallButtonStyle.h"
#include "Theme.h"

#include <QPushButton>
#include <QVBoxLayout>

CaptureSettingsSection::CaptureSettingsSection(SettingsStore &settings, ClipboardStore &store, QWidget *parent)
    : QWidget(parent), m_store(store)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Pairs of caption and settings key. Their order is both the order on screen and that of
    // toggles(); changing a key would detach the toggle from the value stored under the old one.
    const std::pair<const char16_t *, const char16_t *> toggles[] = {
        {u"保存文本", u"captureText"},
        {u"保存图片", u"captureImages"},
        {u"保存网址", u"captureURLs"},
        {u"保存富文本格式（HTML / RTF）", u"captureRichText"},
    };
    for (const auto &[caption, key] : toggles) {
        auto *toggle = new SettingToggle(QString::fromUtf16(caption), QString::fromUtf16(key), true, settings, this);
        m_toggles.append(toggle);
        layout->addWidget(toggle, 0, Qt::AlignLeft);
    }
    layout->addWidget(SectionText::divider(4, this));

    m_import = new QPushButton(QStringLiteral("导入旧版Mirelo历史"), this);
    SmallButtonStyle::applyBordered(m_import);
    m_import->setAccessibleName(m_import->text());
    layout->addWidget(m_import, 0, Qt::AlignLeft);
    // The import runs its own modal file panel and returns when it is over.
    connect(m_import, &QPushButton::clicked, &m_store, &ClipboardStore::importLegacyCopyQ);

    m_message = new LineLimitedLabel(2, Qt::ElideRight, this);
    m_message->setFont(Theme::font(11));
    SectionText::setColour(m_message, Theme::mutedInk());
    layout->addWidget(m_message);
    connect(&m_store, &ClipboardStore::migrationMessageChanged, this, &CaptureSettingsSection::showMessage);
    // Shows a message the store already holds when the section is built.
    showMessage();
}

void CaptureSettingsSection::showMessage()
{
    m_message->setText(m_store.migrationMessage());
    // Hidden while empty, so the line takes no room in the layout.
    m_message->setVisible(!m_store.migrationMessage().isEmpty());
}
