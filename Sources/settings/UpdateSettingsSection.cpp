/*
 * Shows the update service's state and passes the user's two requests on to it. The constructor
 * builds every widget once; after that showState() alone refreshes them, reading everything anew
 * from the service. The buttons change nothing on screen themselves: they call the service, whose
 * change signals lead back to showState().
 */
#include "UpdateSettingsSection.h"

#include "LineLimitedLabel.h"
#include "RoundedCard.h"
#include "SectionText.h"
#include "SmallButtonStyle.h"
#include "SymbolIcon.h"
#include "Theme.h"
#include "UpdateService.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The service is kept by reference, so it must outlive this widget.
UpdateSettingsSection::UpdateSettingsSection(UpdateService &service, QWidget *parent)
    : QWidget(parent), m_service(service)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(11);

    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(SectionText::line(QStringLiteral("当前版本"), 12, QFont::Normal, Theme::mutedInk(), this));
    versionRow->addStretch(1);
    m_version = SectionText::line(QString(), 12, QFont::Medium, Theme::ink(), this);
    versionRow->addWidget(m_version);
    layout->addLayout(versionRow);

    // The box and its labels are always created, and showState() decides whether they are seen, so
    // no code has to test them for null.
    m_releaseBox = new RoundedCard(Theme::mintSoft(), 10, this);
    auto *box = new QVBoxLayout(m_releaseBox);
    box->setContentsMargins(11, 11, 11, 11);
    box->setSpacing(6);
    auto *headline = new QHBoxLayout;
    headline->setSpacing(6);
    auto *sparkles = new QLabel(m_releaseBox);
    // The pixmap is rendered once, for the device pixel ratio the widget has at this moment.
    sparkles->setPixmap(SymbolIcon::pixmap(QStringLiteral("sparkles"), Theme::mint(),
                                           SymbolIcon::pixelSizeForPointSize(13), devicePixelRatioF()));
    headline->addWidget(sparkles);
    m_releaseTitle = SectionText::line(QString(), 13, QFont::Medium, Theme::mint(), m_releaseBox);
    headline->addWidget(m_releaseTitle, 1);
    box->addLayout(headline);
    m_notes = new LineLimitedLabel(3, Qt::ElideRight, m_releaseBox);
    m_notes->setFont(Theme::font(11));
    SectionText::setColour(m_notes, Theme::mutedInk());
    box->addWidget(m_notes);
    layout->addWidget(m_releaseBox);

    m_install = new QPushButton(this);
    SmallButtonStyle::applyProminent(m_install, Theme::mint(), QStringLiteral("arrow.down.circle.fill"));
    layout->addWidget(m_install, 0, Qt::AlignLeft);
    connect(m_install, &QPushButton::clicked, &m_service, &UpdateService::installLatest);

    m_check = new QPushButton(this);
    SmallButtonStyle::applyBordered(m_check, QStringLiteral("arrow.triangle.2.circlepath"));
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    // The lambda supplies the argument itself instead of passing on the checked flag that clicked
    // carries. With the service as context, the connection ends when the service is destroyed.
    connect(m_check, &QPushButton::clicked, &m_service, [this] { m_service.checkForUpdates(false); });

    m_status = SectionText::note(QString(), this);
    layout->addWidget(m_status);
    layout->addWidget(SectionText::note(QStringLiteral("有新版本时，主页面右下角的设置图标会显示红点。"), this));

    // The list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&UpdateService::latestReleaseChanged, &UpdateService::isCheckingChanged,
                        &UpdateService::isInstallingChanged, &UpdateService::statusMessageChanged,
                        &UpdateService::updateAvailableChanged})
        connect(&m_service, signal, this, &UpdateSettingsSection::showState);
    // The signals tell only of later changes, so the present state is filled in here.
    showState();
}

void UpdateSettingsSection::showState()
{
    m_version->setText(QStringLiteral("v") + m_service.currentVersion());

    const std::optional<UpdateRelease> &release = m_service.latestRelease();
    // Both conditions are needed: a known release that is not an available update leaves the box
    // and the install button hidden.
    const bool newer = release && m_service.updateAvailable();
    m_releaseBox->setVisible(newer);
    m_install->setVisible(newer);
    // Without a release the former texts stay in the labels, which does not show because the box
    // is hidden then.
    if (release) {
        m_releaseTitle->setText(QStringLiteral("发现新版本 v") + release->version);
        const QString notes = release->notes.value_or(QString());
        m_notes->setText(notes);
        // Missing and empty notes are treated alike, and hiding the label keeps it from taking up
        // a line and its spacing in the box.
        m_notes->setVisible(!notes.isEmpty());
    }

    // The caption doubles as the progress display, so the accessible name is set again after each
    // change of text.
    m_install->setText(m_service.isInstalling() ? QStringLiteral("正在下载…") : QStringLiteral("下载并更新"));
    m_install->setAccessibleName(m_install->text());
    m_install->setEnabled(!m_service.isInstalling());
    m_check->setText(m_service.isChecking() ? QStringLiteral("正在检查…") : QStringLiteral("检查更新"));
    m_check->setAccessibleName(m_check->text());
    // Checking is blocked during an installation too, while the install button stays enabled
    // during a check.
    m_check->setEnabled(!m_service.isChecking() && !m_service.isInstalling());

    m_status->setText(m_service.statusMessage());
    m_status->setVisible(!m_service.statusMessage().isEmpty());
    // The colour follows whether an update is available, not what the message says.
    SectionText::setColour(m_status, m_service.updateAvailable() ? Theme::mint() : Theme::mutedInk());
}
