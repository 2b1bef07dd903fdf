#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The browser whose signed-in state a download may use. The raw value is
// what the settings store holds and what yt-dlp receives after
// "--cookies-from-browser"; `None` passes no such argument. Safari keeps its
// cookies only on macOS: a stored "safari" names no browser here.
class DownloadBrowser
{
public:
    enum Case { None, Chrome, Edge, Firefox };

    constexpr DownloadBrowser(Case value = None) : m_case(value) {}

    // Only the exact lower-case raw values; anything else is no case.
    static std::optional<DownloadBrowser> fromRawValue(const QString &rawValue);
    // None, Chrome, Edge, Firefox: the settings picker's order.
    static QList<DownloadBrowser> allCases();

    Case value() const { return m_case; }
    QString rawValue() const;
    QString title() const;
    QString id() const { return rawValue(); }

    friend bool operator==(DownloadBrowser a, DownloadBrowser b) { return a.m_case == b.m_case; }
    friend bool operator!=(DownloadBrowser a, DownloadBrowser b) { return a.m_case != b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(DownloadBrowser browser, size_t seed = 0)
{
    return qHash(browser.rawValue(), seed);
}
