#pragma once

// A session manager of the X session management protocol (XSMP), as a
// desktop session runs one: programs started with address() in
// SESSION_MANAGER register with it, and endSession() ends the session the
// usual way, "save yourself" with shutdown, then "die". One per process.
#include <QByteArray>
#include <QObject>
#include <memory>

class XSessionManager : public QObject
{
    Q_OBJECT
public:
    XSessionManager();
    ~XSessionManager() override;

    // Listens; empty when it does, else why not.
    QByteArray start();
    QByteArray address() const;
    // Whether a program has registered and is still connected.
    bool hasClient() const;
    // Asks the registered program to save itself for a shutdown, then to die.
    void endSession();
    // Whether "die" went out.
    bool saidDie() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
