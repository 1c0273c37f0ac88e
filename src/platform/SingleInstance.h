#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace pw {

// The mark that one authoring window runs per user, and the channel through
// which a second start hands its parameters to it. The mark is a lock file
// in the user's runtime folder: a lock left by a process that no longer
// runs counts as free, so a crash never blocks the next start. The channel
// is a local socket beside it, reachable only by the same user.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    using THandOverHandler = std::function<void(unsigned dataCode, const QString& text)>;

    // folder empty: the user's runtime folder.
    explicit TSingleInstance(const QString& baseName, const QString& folder = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process now holds the mark (or already held it).
    bool TryAcquire();
    bool Acquired() const { return FAcquired; }

    // Opens the channel; each complete hand-over reaches handler on this
    // object's thread. Call only while holding the mark.
    bool Listen(THandOverHandler handler);

    QString LockFileName() const { return FFolder + FBaseName + QStringLiteral(".lock"); }
    QString ServerName() const { return FFolder + FBaseName + QStringLiteral(".socket"); }

    // Largest text the channel accepts; a longer hand-over is dropped.
    static constexpr int MaxTextBytes = 64 * 1024;

private:
    void AcceptConnections();

    QString FBaseName;
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    THandOverHandler FHandler;
    bool FAcquired = false;
};

// The name the program's mark and channel carry for the current user.
QString SingleInstanceBaseName();

// Sends text (as UTF-8) with its data code to the instance listening on
// serverName and waits at most timeoutMs in all for it to be taken. True
// when the running instance confirmed it.
bool SendToRunningInstance(const QString& serverName, unsigned dataCode, const QString& text, int timeoutMs = 2000);

} // namespace pw
