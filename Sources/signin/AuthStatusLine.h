#pragma once

#include <QLabel>

class AuthStore;

// The account service's message under a form: blue when the text says
// "成功", orange otherwise; gone, taking no space, while there is none.
class AuthStatusLine : public QLabel
{
    Q_OBJECT
public:
    static constexpr int topSpacing = 12;

    explicit AuthStatusLine(AuthStore *authStore, QWidget *parent = nullptr);

    static QColor colourFor(const QString &message);
    static QColor orange();

private:
    void refresh();

    AuthStore *m_authStore;
};
