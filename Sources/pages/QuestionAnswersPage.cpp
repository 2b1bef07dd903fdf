#include "QuestionAnswersPage.h"

#include "ClipboardStore.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuestionAnswersPage::QuestionAnswersPage(const AppEnvironment &env, QWidget *parent)
    : QWidget(parent), m_env(env)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *title = new QLabel(QStringLiteral("问答"), this);
    title->setFont(Theme::font(20, QFont::Bold));
    layout->addWidget(title);

    m_question = new QLabel(this);
    m_question->setWordWrap(true);
    layout->addWidget(m_question);
    m_answer = new QLabel(this);
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_answer);

    auto *copy = new QPushButton(QStringLiteral("复制答案"), this);
    connect(copy, &QPushButton::clicked, this, [this] { m_env.store->copyAnswer(); });
    layout->addWidget(copy, 0, Qt::AlignLeft);

    // The list's file operations; each opens its own panel.
    auto *files = new QHBoxLayout;
    auto *importButton = new QPushButton(QStringLiteral("导入"), this);
    connect(importButton, &QPushButton::clicked, this, [this] { m_env.store->importQA(); });
    files->addWidget(importButton);
    auto *exportButton = new QPushButton(QStringLiteral("导出"), this);
    connect(exportButton, &QPushButton::clicked, this, [this] { m_env.store->exportQA(false); });
    files->addWidget(exportButton);
    auto *templateButton = new QPushButton(QStringLiteral("模板"), this);
    connect(templateButton, &QPushButton::clicked, this, [this] { m_env.store->exportQA(true); });
    files->addWidget(templateButton);
    files->addStretch(1);
    layout->addLayout(files);
    layout->addStretch(1);

    connect(m_env.store, &ClipboardStore::qaQuestionChanged, this, &QuestionAnswersPage::refresh);
    connect(m_env.store, &ClipboardStore::qaAnswerChanged, this, &QuestionAnswersPage::refresh);
    refresh();
}

void QuestionAnswersPage::refresh()
{
    m_question->setText(QStringLiteral("问题：") + m_env.store->qaQuestion());
    m_answer->setText(QStringLiteral("答案：") + m_env.store->qaAnswer());
}
