// What any host ends up writing: results as exceptions, texts as UTF-8, and enumerators as vectors.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zvmp/unknown.h"

namespace zvtv {

using namespace zvmp;

/// Ends the command. Its text is the one line that the user sees.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Throws "cannot <action> (0x<result>)" for a result that is a failure.
void Check(HRESULT result, const std::string& action);

/// An interface that the object must have.
template <typename Interface, typename T>
ComPtr<Interface> Require(const ComPtr<T>& object) {
  ComPtr<Interface> found = object.template As<Interface>();
  Check(found ? S_OK : E_NOINTERFACE, "get an interface");
  return found;
}

std::string ToUtf8(std::u16string_view text);

/// How long zvtv waits for its own work on a disk, which may have stopped answering, as a network share does.
inline constexpr std::chrono::seconds kDiskPatience{5};

/// What `work` answers, made on a thread of its own; nothing when the disk has not answered within `kDiskPatience`.
/// The thread is then left to the disk until the process ends, with its own copies of all that it touches.
template <typename Answer>
std::optional<Answer> AskDisk(std::function<Answer()> work) {
  const auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = answer->get_future();
  std::thread([answer, work = std::move(work)] {
    try {
      answer->set_value(work());
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  }).detach();
  if (answered.wait_for(kDiskPatience) != std::future_status::ready) return std::nullopt;
  return answered.get();
}

/// Asks a text getter for the length and then for the text. Empty when the object has none.
template <typename T, typename Getter>
std::string TextOf(const ComPtr<T>& object, Getter getter) {
  uint32_t length = 0;
  if (Failed((*object.*getter)(nullptr, &length))) return {};
  std::u16string text(++length, u'\0');
  (*object.*getter)(text.data(), &length);
  return ToUtf8(text.c_str());
}

/// What a getter stores; zero when it fails.
template <typename T, typename Owner, typename Value>
Value ValueOf(const ComPtr<T>& object, HRESULT (Owner::*getter)(Value*)) {
  Value value{};
  (*object.*getter)(&value);
  return value;
}

/// The items of the enumerator that `enumerate` gives. A list that a broadcast shortens meanwhile is read again.
template <typename T, typename Owner, typename Enumerator>
auto ItemsOf(const ComPtr<T>& object, HRESULT (Owner::*enumerate)(Enumerator**)) {
  constexpr int kMostTries = 10;
  std::vector<ComPtr<typename Enumerator::Item>> items;
  ComPtr<Enumerator> enumerator;
  if (!object || Failed((*object.*enumerate)(enumerator.Put())) || !enumerator) return items;
  for (int tries = 0; tries < kMostTries; ++tries, enumerator->Reset()) {
    items.clear();
    ComPtr<typename Enumerator::Item> item;
    HRESULT result = S_OK;
    while ((result = enumerator->Next(1, item.Put(), nullptr)) == S_OK) items.push_back(item);
    if (Succeeded(result)) break;
  }
  return items;
}

}  // namespace zvtv
