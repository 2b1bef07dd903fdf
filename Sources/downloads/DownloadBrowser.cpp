/*
 * Maps each browser choice to its stored raw value and its displayed title. fromRawValue()
 * compares against the rawValue() of each entry in allCases(), so a new case must be added to that
 * list as well or its stored value will not be read back.
 */
#include "DownloadBrowser.h"

std::optional<DownloadBrowser> DownloadBrowser::fromRawValue(const QString &rawValue)
{
    for (const DownloadBrowser browser : allCases()) {
        if (browser.rawValue() == rawValue)
            return browser;
    }
    return std::nullopt;
}

QList<DownloadBrowser> DownloadBrowser::allCases()
{
    return {None, Chrome, Edge, Firefox};
}

QString DownloadBrowser::rawValue() const
{
    switch (m_case) {
    case None:
        return QStringLiteral("none");
    case Chrome:
        return QStringLiteral("chrome");
    case Edge:
        return QStringLiteral("edge");
    case Firefox:
        return QStringLiteral("firefox");
    }
    // Reached just for a value outside the enum, which then counts as no browser.
    return QStringLiteral("none");
}

QString DownloadBrowser::title() const
{
    switch (m_case) {
    case None:
        return QStringLiteral("不使用登录状态");
    case Chrome:
        return QStringLiteral("Chrome");
    case Edge:
        return QStringLiteral("Edge");
    case Firefox:
        return QStringLiteral("Firefox");
    }
    return QString();
}
