/*
 * Lets one thread wait for what the library reports on others. OnEvent notes each event under a
 * mutex and wakes the waiters; WaitUntil asks its condition again after each wake, or after
 * kLookInterval at the latest, and throws once a signal has set the flag. WaitProgress tells the
 * user on standard error about a wait that drags on.
 */
#include "event_watch.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace zvtv {
namespace {

// A signal handler cannot wake a waiting thread, so each wait looks this often.
constexpr std::chrono::milliseconds kLookInterval{20};

// Set by the signal handler and not cleared here, so every wait after the signal throws as well.
std::atomic<bool> interrupted = false;

}  // namespace

void WaitProgress::Tick(const std::string& so_far) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
  Line(so_far + ", after " + std::to_string(Waited().count()) + " s", false);
}

std::chrono::seconds WaitProgress::Waited() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
}

WaitProgress::~WaitProgress() {
  if (running_) std::fputc('\n', stderr);
}

void WaitProgress::Line(const std::string& text, bool lasting) {
  if (!shown_) return;
  const bool terminal = isatty(STDERR_FILENO);
  // On a terminal the running line is written over, and the others end it.
  running_ = terminal && !lasting;
  std::fprintf(stderr, "%s%s: %s%s", terminal ? "\r\033[K" : "", subject_.c_str(), text.c_str(),
               running_ ? "" : "\n");
}

void CatchInterrupts() {
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) std::signal(signal, [](int) { interrupted = true; });
}

HRESULT EventWatch::OnEvent(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t p2) {
  const std::lock_guard lock(mutex_);
  // The handler, the name and the count share one lock, so a waiter that sees the new count also
  // finds the handler done and the name stored. A handler that called Count or Name would lock the
  // same mutex twice.
  if (const Handler& handler = handlers_[code]) handler(p1, p2);
  if (const auto kept = names_.find(code); kept != names_.end())
    kept->second = p1 != 0 ? ToUtf8(FromParam<const char16_t>(p1)) : std::string();
  notes_[code] = {notes_[code].count + 1, p1, p2};
  arrived_.notify_all();
  return S_OK;
}

void EventWatch::Handle(uint32_t code, Handler handler) {
  const std::lock_guard lock(mutex_);
  handlers_[code] = std::move(handler);
}

void EventWatch::KeepName(uint32_t code) {
  const std::lock_guard lock(mutex_);
  // Leaves a name that is already kept as it is.
  names_.try_emplace(code);
}

std::string EventWatch::Name(uint32_t code) const {
  const std::lock_guard lock(mutex_);
  const auto found = names_.find(code);
  return found != names_.end() ? found->second : std::string();
}

EventWatch::Noted EventWatch::Note(uint32_t code) const {
  const std::lock_guard lock(mutex_);
  const auto found = notes_.find(code);
  return found != notes_.end() ? found->second : Noted();
}

bool EventWatch::WaitUntil(Duration timeout, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!interrupted) {
    // Asked without the lock, because conditions call Count, which takes it. An event that slips
    // in before the wait below is noticed at the next look, within about 20 ms. Asking before the
    // time is checked means that even a timeout of 0 gets one try.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, kLookInterval);
  }
  throw Interrupted();
}

bool EventWatch::WaitUntilShown(Duration timeout, const std::function<bool()>& done, const std::string& subject,
                                const std::string& awaited) {
  if (subject.empty()) return WaitUntil(timeout, done);
  WaitProgress progress(true, subject);
  // The first part of the wait is silent. Of 15 s, 2 pass unseen and 13 are shown; a timeout of 1
  // s is all silent and prints nothing.
  const Duration quiet = std::min<Duration>(timeout, WaitProgress::kInterval);
  if (WaitUntil(quiet, done)) return true;
  if (timeout <= quiet) return false;
  const auto most = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  progress.Begin("for " + awaited + ", at most " + std::to_string(most) + " s");
  const bool came = WaitUntil(timeout - quiet, [&] {
    progress.Tick("nothing yet");
    return done();
  });
  const std::string waited = std::to_string(progress.Waited().count()) + " s";
  progress.End(came ? "the wait ended after " + waited : "nothing came in " + waited);
  return came;
}

}  // namespace zvtv
