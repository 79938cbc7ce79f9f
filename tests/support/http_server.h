// A web server for the tests of network streams.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/format.h"

namespace zvmp::test {

/// Serves one body on the loopback interface. The first word of the path says how: "file" with ranges, "live"
/// without a size and ended by closing, "broken" cut short, "halved" cut after half of it, "stalled" never,
/// "trickled" never but one byte of its header at a time, "empty" and "empty-live" with no body, of size 0 and
/// without a size; "once" as "file" the first time and then not at all, "then-stalled" and "then-trickled" as
/// "file" the first time and then never answering; "then-held" as "file", but after the first time only once
/// `AnswerHeld` has been called, and "live-then-held" so as "live".
class HttpServer {
 public:
  explicit HttpServer(Bytes body) : body_(std::move(body)) {
    sockaddr_in address = {AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    listen(listener_, 8);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      for (int peer; (peer = accept(listener_, nullptr, nullptr)) >= 0;) {
        connections_.emplace_back([this, peer] { Serve(peer), close(peer); });
      }
    });
  }

  ~HttpServer() {
    AnswerHeld();
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    connections_.clear();
    close(listener_);
  }

  std::u16string Url(std::string_view path, const char* scheme = "http") const {
    return Format(u"%s://127.0.0.1:%u/%s", scheme, port_, path);
  }

  std::vector<std::string> Paths() const {
    const std::lock_guard lock(mutex_);
    return paths_;
  }

  void AnswerHeld() {
    {
      const std::lock_guard lock(mutex_);
      answers_held_ = true;
    }
    held_.notify_all();
  }
  /// Of the requests that were held, those whose client went away first.
  size_t Abandoned() const {
    const std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  static constexpr time_t kStallSeconds = 60;
  static constexpr time_t kTrickleMs = 100;
  static constexpr std::chrono::milliseconds kHangUpCheck{10};
  static constexpr size_t kBrokenBytes = 1000;

  void Serve(int peer) {
    std::string request;
    char next = 0;
    while (!request.ends_with("\r\n\r\n") && recv(peer, &next, 1, 0) == 1) request += next;
    if (!request.starts_with("GET /")) return;
    const std::string path = request.substr(5, request.find(' ', 5) - 5);
    bool again = false;
    {
      const std::lock_guard lock(mutex_);
      again = std::ranges::count(paths_, path) > 0;
      paths_.push_back(path);
    }
    const size_t range = request.find("Range: bytes=");
    const size_t size = body_.size(),
                 from = range != std::string::npos ? std::stoul(request.substr(range + 13)) : 0;
    std::string head = "404 Not Found\r\nContent-Length: 0";
    ByteSpan body;
    const bool stalls = path.starts_with("stalled") || (again && path.starts_with("then-stalled"));
    if (path.starts_with("trickled") || (again && path.starts_with("then-trickled"))) return Trickle(peer);
    const bool held = path.starts_with("then-held") || path.starts_with("live-then-held");
    if (again && held && !AwaitAnswer(peer)) return;
    if (stalls) {
      // Until the client goes away, or for longer than any client waits, so that the server ends by itself.
      const timeval limit = {.tv_sec = kStallSeconds};
      setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      return void(recv(peer, &next, 1, 0));
    }
    if (path.starts_with("file") || path.starts_with("then-held") ||
        (!again && (path.starts_with("once") || path.starts_with("then-")))) {
      body = ByteSpan(body_).subspan(from);
      head = Format("206 Partial\r\nContent-Range: bytes %u-%u/%u\r\nContent-Length: %u", from, size - 1, size,
                    body.size());
    } else if (path.starts_with("live")) {
      body = body_;
      head = "200 OK";
    } else if (path.starts_with("empty")) {
      head = path.starts_with("empty-live") ? "200 OK" : "200 OK\r\nContent-Length: 0";
    } else if (path.starts_with("broken") || path.starts_with("halved")) {
      body = ByteSpan(body_).first(path.starts_with("broken") ? std::min<size_t>(size, kBrokenBytes) : size / 2);
      head = Format("200 OK\r\nContent-Length: %u", size);
    }
    head = "HTTP/1.1 " + head + "\r\nConnection: close\r\n\r\n";
    send(peer, head.data(), head.size(), MSG_NOSIGNAL);
    send(peer, body.data(), body.size(), MSG_NOSIGNAL);
  }

  // False when the client goes away first.
  bool AwaitAnswer(int peer) {
    std::unique_lock lock(mutex_);
    while (!held_.wait_for(lock, kHangUpCheck, [this] { return answers_held_; })) {
      char next = 0;
      if (recv(peer, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return ++abandoned_, false;
    }
    return true;
  }

  // One byte of a header that never ends at a time, until the client goes away.
  static void Trickle(int peer) {
    const std::string_view head = "HTTP/1.1 200 OK\r\nX-Padding: ";
    for (size_t sent = 0; sent < kStallSeconds * 1000 / kTrickleMs; ++sent) {
      const char next = sent < head.size() ? head[sent] : 'a';
      if (send(peer, &next, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kTrickleMs));
    }
  }

  const Bytes body_;
  const int listener_ = socket(AF_INET, SOCK_STREAM, 0);
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
  std::condition_variable held_;
  bool answers_held_ = false;
  size_t abandoned_ = 0;
  std::vector<std::jthread> connections_;
  std::thread acceptor_;
};

}  // namespace zvmp::test
