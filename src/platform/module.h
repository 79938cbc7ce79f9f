// Loadable modules.
#pragma once

#include <memory>
#include <string>

#include "platform/path.h"

namespace zvmp::platform {

/// A share in a loaded module, which is unloaded with the last copy. Whoever holds an object of the module holds a
/// copy too, declared before the object so that it goes after it.
class Module {
 public:
  Module() = default;
  /// Empty when the file is missing or is no module. The path is never searched for.
  static Module Load(const NativePath& path);
  /// Keeps a module loaded until the process ends, for whatever it may have begun as it was loaded.
  static void KeepLoaded(Module module);

  explicit operator bool() const { return handle_ != nullptr; }
  /// The same for every load of one file.
  void* Handle() const { return handle_.get(); }

  /// Null when the module has no such export, or is empty.
  template <typename Function>
  Function* Find(const char* name) const {
    return reinterpret_cast<Function*>(FindAddress(name));
  }

 private:
  void* FindAddress(const char* name) const;

  std::shared_ptr<void> handle_;
};

/// The full name of the library or program that this code is linked into; empty when the system does not tell.
std::u16string LibraryFileName();

/// The folder of the host's executable, with its separator.
std::u16string ExecutableFolder();

/// Lets a test have its own drivers, plug-ins and cache beside "the executable". Empty returns to the real folder.
void SetExecutableFolder(std::u16string folder);

}  // namespace zvmp::platform
