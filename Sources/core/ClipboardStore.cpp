#include "ClipboardStore.h"

#include "AuthStore.h"
#include "SettingsStore.h"

#include <QStandardPaths>
#include <QTimer>

QString ClipboardStore::defaultDataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

ClipboardStore::ClipboardStore(AuthStore &authStore, Clipboard &clipboard, Workspace &workspace,
                               SettingsStore &settings, const QString &dataLocation, QObject *parent)
    : QObject(parent),
      m_authStore(authStore),
      m_clipboard(clipboard),
      m_workspace(workspace),
      m_settings(settings),
      m_lastExternalApplicationName(ClipboardItem::unknownSource())
{
    Q_UNUSED(dataLocation);
}

ClipboardStore::~ClipboardStore() = default;

void ClipboardStore::setItems(const QList<ClipboardItem> &items)
{
    m_items = items;
    Q_EMIT itemsChanged();
}

void ClipboardStore::setQAEntries(const QList<QAEntry> &entries)
{
    m_qaEntries = entries;
    Q_EMIT qaEntriesChanged();
}

void ClipboardStore::setSelectedSection(SidebarSection section)
{
    m_selectedSection = section;
    Q_EMIT selectedSectionChanged();
}

void ClipboardStore::setQAQuestionText(const QString &text)
{
    m_qaQuestion = text;
    Q_EMIT qaQuestionChanged();
}

void ClipboardStore::setQAAnswer(const QString &text)
{
    m_qaAnswer = text;
    Q_EMIT qaAnswerChanged();
}

void ClipboardStore::setQAMatchedQuestion(const QString &text)
{
    m_qaMatchedQuestion = text;
    Q_EMIT qaMatchedQuestionChanged();
}

void ClipboardStore::setCalculatorDisplay(const QString &text)
{
    m_calculatorDisplay = text;
    Q_EMIT calculatorDisplayChanged();
}

void ClipboardStore::setCalculatorExpression(const QString &text)
{
    m_calculatorExpression = text;
    Q_EMIT calculatorExpressionChanged();
}

void ClipboardStore::setCalculatorHistory(const QStringList &history)
{
    m_calculatorHistory = history;
    Q_EMIT calculatorHistoryChanged();
}

void ClipboardStore::setMigrationMessage(const QString &text)
{
    m_migrationMessage = text;
    Q_EMIT migrationMessageChanged();
}

// Operations below are filled in step by step.
QList<ClipboardItem> ClipboardStore::filteredItems(ClipCategory, const QString &, bool) const { return {}; }
void ClipboardStore::toggleFavorite(const ClipboardItem &) {}
void ClipboardStore::togglePinned(const ClipboardItem &) {}
void ClipboardStore::setNote(const QString &, const ClipboardItem &) {}
void ClipboardStore::deleteItem(const ClipboardItem &) {}
void ClipboardStore::copy(const ClipboardItem &) {}
void ClipboardStore::copyAnswer() {}
void ClipboardStore::setQAQuestion(const QString &text) { setQAQuestionText(text); updateQAAnswer(); }
void ClipboardStore::updateQAAnswer() {}
std::optional<QARecognition> ClipboardStore::recognize(const QString &) const { return std::nullopt; }
void ClipboardStore::saveQA(const QAEntry &) {}
void ClipboardStore::removeQA(const QAEntry &) {}
void ClipboardStore::importQA() {}
void ClipboardStore::exportQA(bool) {}
void ClipboardStore::calculatorInput(const QString &) {}
void ClipboardStore::importLegacyCopyQ() {}
void ClipboardStore::saveItems() {}
void ClipboardStore::saveQAEntries() {}
QString ClipboardStore::imagesPath() const { return {}; }
QString ClipboardStore::richDataPath() const { return {}; }
void ClipboardStore::reloadForCurrentUser() {}
void ClipboardStore::load() {}
void ClipboardStore::saveItemsLocally() {}
void ClipboardStore::syncFromCloud() {}
void ClipboardStore::scheduleRemoteSync() {}
void ClipboardStore::installPasteboardMonitor() {}
void ClipboardStore::pollPasteboard() {}
void ClipboardStore::installCalculatorKeyboardMonitor() {}
void ClipboardStore::onCurrentUserAssigned() {}
void ClipboardStore::onApplicationActivated() {}
