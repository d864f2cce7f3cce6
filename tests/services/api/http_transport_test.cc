#include "app/services/api/http_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/event_loop.h"

namespace morvane {
namespace {

// A server of bare sockets, one connection at a time, that can do what the fake server cannot:
// take a request whole and then close the connection without answering, as a server whose answer
// is lost on the way back does. Every request it reads is recorded, with its body as it came.
class LosingServer {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::optional<std::size_t> contentLength;
  };

  LosingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~LosingServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
    {
      std::lock_guard lock(mutex_);
      for (const int open : open_) shutdown(open, SHUT_RDWR);
    }
    for (std::thread& connection : connections_) connection.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Each connection on its own thread: a client may open one and send nothing on it.
  void serve() {
    for (;;) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      timeval limit{10, 0};  // a test that goes wrong ends, never hangs
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
      {
        std::lock_guard lock(mutex_);
        open_.push_back(connection);
      }
      connections_.emplace_back([this, connection] {
        while (answer(connection)) {
        }
        std::lock_guard lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), connection));
        close(connection);
      });
    }
  }

  // Reads one request and answers it; false when the connection is to be closed.
  bool answer(int connection) {
    std::string data;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
      if (got <= 0) return false;
      data.append(chunk, static_cast<std::size_t>(got));
    }
    Seen request;
    const std::string head = data.substr(0, headEnd);
    const std::size_t space = head.find(' ');
    request.method = head.substr(0, space);
    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    std::size_t length = 0;
    for (std::size_t at = head.find("\r\n"); at != std::string::npos;
         at = head.find("\r\n", at + 2)) {
      const std::string line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
      if (line.rfind("Content-Length:", 0) == 0 || line.rfind("content-length:", 0) == 0) {
        length = std::stoul(line.substr(15));
        request.contentLength = length;
      }
    }
    std::string body = data.substr(headEnd + 4);
    while (body.size() < length) {
      const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
      if (got <= 0) return false;
      body.append(chunk, static_cast<std::size_t>(got));
    }
    request.body = body;
    const bool keep = request.path == "/warm";
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = !keep && ++taken_ == 1;
      seen_.push_back(request);
    }
    // The first request after the warm-up is taken and its answer lost: the connection closes
    // with nothing said.
    if (first) return false;
    // As a real API answers a write that came without its body.
    const bool bodyless =
        request.body.empty() && (request.method == "PUT" || request.method == "PATCH");
    const std::string payload =
        bodyless ? R"({"error":"param is missing or the value is empty"})" : "{}";
    const std::string status = bodyless ? "422 Unprocessable Entity" : "200 OK";
    const std::string reply =
        "HTTP/1.1 " + status +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) +
        (keep ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + payload;
    send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    return keep;
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> connections_;  // accept's thread alone adds to it
  std::vector<int> open_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  int taken_ = 0;
};

HttpReply sendNow(std::string method, std::string url, std::optional<std::string> body) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  request.contentType = "application/json";
  request.limits.total = std::chrono::seconds(20);
  return runUntilDone(HttpTransport::send(std::move(request)));
}

// A write whose answer is lost on a kept-alive connection is not sent again by the HTTP session
// (which would send it without its body): the caller hears that the answer was lost, and sends it
// again itself, whole, when its own rules say so.
TEST(HttpTransportTest, AWriteWhoseAnswerIsLostIsNeverSentAgainBehindTheCallersBack) {
  const std::string body = R"({"product":{"price":4000.0},"base_data_version":3})";
  struct Case {
    const char* method;
    std::optional<std::string> body;
  };
  for (const Case& c : {Case{"PUT", body}, Case{"PATCH", body}, Case{"DELETE", std::nullopt}}) {
    SCOPED_TRACE(c.method);
    LosingServer server;
    // The connection is kept alive by a first exchange, as the sync's pulls keep it.
    ASSERT_EQ(sendNow("GET", server.url("/warm"), std::nullopt).status, 200);
    const HttpReply lost = sendNow(c.method, server.url("/products/p1"), c.body);
    EXPECT_FALSE(lost.status) << "took the answer to a request it did not make: " << lost.body;
    EXPECT_EQ(lost.failure, ApiErrorKind::connectionError) << lost.message;
    EXPECT_TRUE(lost.requestSent);
    // The caller's own resend carries its body, and its answer is the one heard.
    const HttpReply again = sendNow(c.method, server.url("/products/p1"), c.body);
    EXPECT_EQ(again.status, 200) << again.message;

    const std::vector<LosingServer::Seen> seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/warm");
    for (std::size_t i : {1u, 2u}) {
      EXPECT_EQ(seen[i].method, c.method);
      EXPECT_EQ(seen[i].body, c.body.value_or(""));
      if (c.body) EXPECT_EQ(seen[i].contentLength, c.body->size());
    }
  }
}

// A read is still sent again by the session on a fresh connection: it changes nothing there.
TEST(HttpTransportTest, AReadOnAConnectionClosedUnderItIsAnsweredAsUsual) {
  LosingServer server;
  ASSERT_EQ(sendNow("GET", server.url("/warm"), std::nullopt).status, 200);
  const HttpReply read = sendNow("GET", server.url("/products"), std::nullopt);
  EXPECT_EQ(read.status, 200) << read.message;
  EXPECT_EQ(server.seen().size(), 3u);
}

}  // namespace
}  // namespace morvane
