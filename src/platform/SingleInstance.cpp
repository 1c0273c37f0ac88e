/*
 * Keeps one authoring window per user. TryAcquire takes a lock file in the runtime folder, and
 * only the holder may Listen on a user-only local socket beside it. A second start calls
 * SendToRunningInstance instead. That sends one frame (a four-byte magic, a big-endian data code,
 * a big-endian text length, then that many UTF-8 bytes) and waits for a one-byte reply. The
 * listener gathers each connection's bytes in a socket property until the frame is whole, calls
 * the handler, replies and disconnects.
 */
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>

#include <unistd.h>

namespace pw {

namespace {

constexpr char handOverMagic[4] = {'P', 'W', 'H', 'O'};
constexpr int headerSize = 12; // magic, data code, text length
// The only reply byte SendToRunningInstance accepts as success; any other byte, or none before the
// deadline, means the hand-over failed.
constexpr char handOverTaken = 1;

QString WithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString SingleInstanceBaseName()
{
    // The numeric user id keeps each user's lock and socket apart, even when all users share the
    // temporary folder.
    return QStringLiteral("PagewrightStudio-%1").arg(::getuid());
}

TSingleInstance::TSingleInstance(const QString& baseName, const QString& folder, QObject* parent)
    : QObject(parent), FBaseName(baseName)
{
    FFolder = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (FFolder.isEmpty())
        FFolder = QDir::tempPath();
    FFolder = WithSeparator(QDir::cleanPath(FFolder));
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close();
}

bool TSingleInstance::TryAcquire()
{
    if (FAcquired)
        return true;
    QDir().mkpath(FFolder);
    FLock = std::make_unique<QLockFile>(LockFileName());
    // Only a lock whose process is gone counts as stale, never an old one.
    FLock->setStaleLockTime(0);
    // A zero timeout means no waiting: a live holder makes this fail at once with LockFailedError.
    FAcquired = FLock->tryLock(0);
    if (!FAcquired && FLock->error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock at all: run as the first instance,
        // as a start that cannot tell would.
        FAcquired = true;
        FLock.reset();
    }
    return FAcquired;
}

bool TSingleInstance::Listen(THandOverHandler handler)
{
    if (!FAcquired)
        return false;
    FHandler = std::move(handler);
    if (!FServer) {
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    }
    if (FServer->isListening())
        return true;
    // Holding the mark, a socket file left here is a crashed instance's.
    QLocalServer::removeServer(ServerName());
    return FServer->listen(ServerName());
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray buffer = socket->property("pwBuffer").toByteArray();
            buffer += socket->readAll();
            // The magic is checked as soon as four bytes are in, so a foreign client is cut off
            // before its header is complete.
            if (buffer.size() >= 4 && std::memcmp(buffer.constData(), handOverMagic, 4) != 0) {
                socket->abort();
                return;
            }
            if (buffer.size() < headerSize) {
                socket->setProperty("pwBuffer", buffer);
                return;
            }
            const auto* header = reinterpret_cast<const uchar*>(buffer.constData());
            const quint32 dataCode = qFromBigEndian<quint32>(header + 4);
            const quint32 length = qFromBigEndian<quint32>(header + 8);
            // An oversized length, or bytes beyond the announced frame, aborts with no reply, so
            // the sender returns false. Example: length 10 with 23 bytes buffered (12 + 10 + 1) is
            // refused.
            if (length > quint32(MaxTextBytes) || buffer.size() > headerSize + qsizetype(length)) {
                socket->abort();
                return;
            }
            if (buffer.size() < headerSize + qsizetype(length)) {
                socket->setProperty("pwBuffer", buffer);
                return;
            }
            socket->setProperty("pwBuffer", QByteArray());
            const QString text = QString::fromUtf8(buffer.constData() + headerSize, qsizetype(length));
            if (FHandler)
                FHandler(dataCode, text);
            // The reply goes out even when no handler is set, so the sender still counts the text
            // as taken.
            socket->write(&handOverTaken, 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

bool SendToRunningInstance(const QString& serverName, unsigned dataCode, const QString& text, int timeoutMs)
{
    const QByteArray bytes = text.toUtf8();
    // Over-long text is refused before connecting, as the listener would abort it anyway.
    if (bytes.size() > TSingleInstance::MaxTextBytes)
        return false;
    // One deadline covers connecting, writing and the reply; each wait gets only what remains of
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    QByteArray message(handOverMagic, 4);
    uchar number[4];
    qToBigEndian<quint32>(dataCode, number);
    message.append(reinterpret_cast<const char*>(number), 4);
    qToBigEndian<quint32>(quint32(bytes.size()), number);
    message.append(reinterpret_cast<const char*>(number), 4);
    message += bytes;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    while (socket.bytesAvailable() < 1)
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == handOverTaken;
}

} // namespace pw
