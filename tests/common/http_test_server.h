#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for the description fetch: each path
// answers with a fixed status, headers and body, optionally after a delay,
// or with an HTTP/1.1 chunked body of filler made as fast as the client
// takes it. Every connection is served on its own thread, so a slow answer
// holds up nobody else.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class HttpTestServer
{
public:
    struct Response
    {
        std::string status = "200 OK";
        std::string headers; // extra header lines, each ending in \r\n
        std::string body;
        std::chrono::milliseconds delay{0};
        bool sendLength = true;
        // When set: the body is this many bytes of filler in chunks, without
        // a length, sent until they are all out or the client goes away.
        std::uint64_t chunkedBytes = 0;
    };

    HttpTestServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 16);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~HttpTestServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        acceptor.join();
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& worker : workers)
            worker.join();
    }

    // "127.0.0.1:<port>"
    std::string host() const { return "127.0.0.1:" + std::to_string(portNumber); }

    void route(const std::string& path, Response response)
    {
        std::lock_guard<std::mutex> lock(mutex);
        routes[path] = std::move(response);
    }

    int requests(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return counts[path];
    }

private:
    void acceptLoop()
    {
        while (!stopping) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            workers.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        std::string request;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        const auto pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        Response response;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++counts[path];
            auto found = routes.find(path);
            if (found != routes.end())
                response = found->second;
            else
                response = {"404 Not Found", "", "no such file", {}, true};
        }
        const auto until = std::chrono::steady_clock::now() + response.delay;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (response.chunkedBytes > 0) {
            streamChunks(connection, response);
            close(connection);
            return;
        }
        std::string reply = "HTTP/1.0 " + response.status + "\r\n" + response.headers;
        if (response.sendLength)
            reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n" + response.body;
        sendAll(connection, reply);
        close(connection);
    }

    static bool sendAll(int connection, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    void streamChunks(int connection, const Response& response)
    {
        constexpr std::size_t kChunk = 64 * 1024;
        // A client that stops reading is given up after a while, so that the
        // server can always be torn down.
        timeval patience{10, 0};
        setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (!sendAll(connection, "HTTP/1.1 " + response.status + "\r\n" + response.headers +
                                     "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
            return;
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", kChunk);
        const std::string chunk = size + std::string(kChunk, 'x') + "\r\n";
        std::uint64_t left = response.chunkedBytes;
        while (!stopping && left >= kChunk) {
            if (!sendAll(connection, chunk))
                return;
            left -= kChunk;
        }
        if (left > 0) {
            std::snprintf(size, sizeof size, "%zx\r\n", static_cast<std::size_t>(left));
            if (!sendAll(connection, size + std::string(static_cast<std::size_t>(left), 'x') + "\r\n"))
                return;
        }
        sendAll(connection, "0\r\n\r\n");
    }

    int listener = -1;
    int portNumber = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> workers;
    std::map<std::string, Response> routes;
    std::map<std::string, int> counts;
};

} // namespace TestSupport
