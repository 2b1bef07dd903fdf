#pragma once

#include "AppEnvironment.h"

#include <QWidget>

class QLabel;

// The Q&A page. For now it shows the current question and the recognised
// answer, copies the answer, and imports, exports and writes the template.
class QuestionAnswersPage : public QWidget
{
    Q_OBJECT
public:
    explicit QuestionAnswersPage(const AppEnvironment &env, QWidget *parent = nullptr);

private:
    void refresh();

    AppEnvironment m_env;
    QLabel *m_question;
    QLabel *m_answer;
};
