/*
 * Backs download tests with a loopback server. The constructor binds to a port the system picks
 * and then starts a thread that runs Serve. Serve polls the listener every 20 ms, answers each
 * accepted connection through Answer, closes it and counts it. Routes can change while the thread
 * runs, because Route and Answer share FMutex. FAnswers is also guarded by FMutex and signalled
 * through FAnswered, so WaitForAnswers can block on it. The destructor raises FStop, which ends
 * Serve's loop and cuts short any pause or stall, and then joins the thread before the listener is
 * closed.
 */
#pragma once

// A tiny HTTP/1.0 server on 127.0.0.1 for download tests: one connection
// at a time on its own thread, canned answers per path.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pw::test {

class LocalHttpServer {
public:
    struct Response {
        int Status = 200;
        std::string Body;
        // Sent in pieces of this size with a pause between them; 0 sends at once.
        size_t ChunkSize = 0;
        // Milliseconds slept after each piece, including the last; Pause checks FStop every 5 ms,
        // so a stopping server does not sit out a long pause.
        int PauseMs = 0;
        // Announce the length, then send nothing until the server stops.
        bool Stall = false;
    };

    // Port 0 lets the system choose a free port, which getsockname reads back into FPort; parallel
    // test runs therefore never fight over a fixed port.
    LocalHttpServer()
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FListener, 8);
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // Started last so that Serve only ever sees a listening socket and a final FPort.
        FThread = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer()
    {
        // Serve, Pause, WaitForHangUp and the body loop all check FStop within about 20 ms, so the
        // join returns promptly even during a stalled answer; the listener is closed only after
        // the thread has stopped polling it.
        FStop = true;
        FThread.join();
        ::close(FListener);
    }

    // Replaces any earlier response for the same path; this is fine between requests, because
    // Answer copies the response under the same mutex.
    void Route(const std::string& path, Response response)
    {
        std::lock_guard lock(FMutex);
        FRoutes[path] = std::move(response);
    }

    QString Url(const std::string& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(QString::fromStdString(path));
    }

    // Counts only requests whose header arrived in full (404s included); a connection that goes
    // silent first is answered without being counted here.
    int Requests() const { return FRequests; }

    // Waits until count answers have ended, however they ended. The bound
    // only keeps a broken test from hanging; it asserts nothing about speed.
    bool WaitForAnswers(int count)
    {
        std::unique_lock lock(FMutex);
        // Returns false after 60 s; the predicate also covers answers that were counted before the
        // wait began.
        return FAnswered.wait_for(lock, std::chrono::seconds(60), [&] { return FAnswers >= count; });
    }
    // Answers that ended because the client closed the connection first.
    int ClientHangUps() const { return FHangUps; }
    // Body bytes handed to the connection, over all answers.
    size_t BodyBytesSent() const { return FBodyBytesSent; }

private:
    bool SendAll(int socket, const char* data, size_t size)
    {
        while (size > 0) {
            // MSG_NOSIGNAL turns a client that closed early into an error return here instead of a
            // SIGPIPE that would end the test program.
            const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= size_t(sent);
        }
        return true;
    }

    void Pause(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!FStop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Sends nothing until the client closes the connection (true) or the
    // time is up (false).
    bool WaitForHangUp(int socket, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char byte;
        while (!FStop && std::chrono::steady_clock::now() < until) {
            pollfd wait{socket, POLLIN, 0};
            // Any byte the client sends is read and dropped; recv giving 0 (orderly close) or an
            // error counts as the hang-up.
            if (::poll(&wait, 1, 5) > 0 && ::recv(socket, &byte, 1, 0) <= 0)
                return true;
        }
        return false;
    }

    void Answer(int socket)
    {
        std::string request;
        char buffer[1024];
        // Reads until the blank line that ends the header, or 64 KiB; 2 s of silence or a closed
        // connection drops the connection without any reply.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd wait{socket, POLLIN, 0};
            if (::poll(&wait, 1, 2000) <= 0)
                return;
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, size_t(got));
        }
        ++FRequests;
        // The path is the text between the first two spaces: "GET /a.pdf HTTP/1.0" gives "/a.pdf".
        // A query string stays part of it, so it needs its own route.
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Response response;
        {
            // The response is copied under the lock so that no lock is held while sending.
            std::lock_guard lock(FMutex);
            auto found = FRoutes.find(path);
            if (found == FRoutes.end())
                response = Response{404, "not here", 0, 0, false};
            else
                response = found->second;
        }
        // Every status gets the reason text "Status", and Content-Length is always the full body
        // size; with Stall the client therefore waits for bytes that never come.
        const std::string head = "HTTP/1.0 " + std::to_string(response.Status) +
                                 " Status\r\nContent-Length: " + std::to_string(response.Body.size()) +
                                 "\r\nConnection: close\r\n\r\n";
        if (!SendAll(socket, head.data(), head.size()))
            return;
        if (response.Stall) {
            if (WaitForHangUp(socket, 60000))
                ++FHangUps;
            return;
        }
        // ChunkSize 0 sends the whole body as one piece; an empty body skips the loop, leaving
        // only the head. A 10-byte body with ChunkSize 4 goes as 4, 4, 2.
        const size_t chunk = response.ChunkSize ? response.ChunkSize : response.Body.size();
        for (size_t at = 0; at < response.Body.size() && !FStop; at += chunk) {
            const size_t size = std::min(chunk, response.Body.size() - at);
            if (!SendAll(socket, response.Body.data() + at, size)) {
                // A failed send is counted as the client hanging up.
                ++FHangUps;
                return;
            }
            // These are bytes the kernel accepted, not bytes the client has read.
            FBodyBytesSent += size;
            if (response.PauseMs)
                Pause(response.PauseMs);
        }
    }

    void Serve()
    {
        while (!FStop) {
            pollfd wait{FListener, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const int socket = ::accept(FListener, nullptr, nullptr);
            if (socket < 0)
                continue;
            // Answers run one after another on this thread, so a stalled answer holds back every
            // later connection.
            Answer(socket);
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
            {
                std::lock_guard lock(FMutex);
                // Incremented under the mutex that WaitForAnswers holds while checking, so a
                // notify cannot slip in between its check and its wait.
                ++FAnswers;
            }
            FAnswered.notify_all();
        }
    }

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRequests{0};
    std::atomic<int> FHangUps{0};
    std::atomic<size_t> FBodyBytesSent{0};
    // Guarded by FMutex, unlike the atomic counters, because the condition variable waits on it.
    int FAnswers = 0;
    std::condition_variable FAnswered;
    std::mutex FMutex;
    std::map<std::string, Response> FRoutes;
    std::thread FThread;
};

} // namespace pw::test
