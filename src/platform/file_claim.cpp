#include "platform/file_claim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "platform/across_forks.h"
#include "platform/sync.h"

namespace zvmp::platform {
namespace {

/// Where a file made under a name is: the name that its symbolic links lead to, and the device of that name's
/// folder.
struct Followed {
  std::string reached;
  uint64_t device = 0;
};

// As many as the system follows.
constexpr int kMostLinks = 40;

struct HeldFiles {
  auto ForkLocks() { return std::tie(mutex); }
  /// The child of a fork has none of its parent's writers.
  void AfterForkInChild() {
    paths.clear();
    places.clear();
    followed.clear();
    released.ForgetWaitsAfterFork();
  }

  std::mutex mutex;
  Condition released;
  std::set<std::string> paths;
  std::set<FileClaim::Place> places;
  // Of the claims whose file another makes: what the name reaches is theirs, whenever it has come.
  std::map<std::string, Followed> followed;
};

HeldFiles& Held() { return ProcessWideAcrossForks<HeldFiles>(); }

std::string KeyOf(const NativePath& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path.Text(), error);
  return (error ? std::filesystem::path(path.Text()) : absolute).lexically_normal().string();
}

/// What a name is on the disk.
struct NameFacts {
  std::optional<FileIdentity> file;  // What it reaches, if anything.
  std::string reached;               // The name that a chain of symbolic links leads to, or the name itself.
};

// One call to the disk for a name that is no link, as for what it reaches; one that cannot be followed reaches
// nothing.
NameFacts LookUp(const std::string& name) {
  NameFacts facts = {std::nullopt, name};
  for (int link = 0; link < kMostLinks; ++link) {
    ReachDisk(facts.reached);
    struct stat info = {};
    if (lstat(facts.reached.c_str(), &info) != 0) return facts;
    if (!S_ISLNK(info.st_mode)) {
      facts.file = FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
      return facts;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(facts.reached, error);
    if (error) return facts;
    // Not made lexically normal: a ".." in the target leaves the folder that the system finds, also through a link.
    facts.reached = (std::filesystem::path(facts.reached).parent_path() / target).string();
  }
  return facts;
}

}  // namespace

FileClaim::FileClaim(const NativePath& path, Milliseconds patience) {
  std::string key = KeyOf(path);
  HeldFiles& held = Held();
  std::unique_lock lock(held.mutex);
  if (!held.released.Wait(lock, patience, [&] { return !held.paths.contains(key); })) return;
  held.paths.insert(key);
  path_ = std::move(key);
  process_ = getpid();
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
    places_ = std::exchange(other.places_, {});
    reached_ = std::exchange(other.reached_, {});
    follows_name_ = std::exchange(other.follows_name_, false);
    process_ = other.process_;
  }
  return *this;
}

bool FileClaim::HoldPlace(Milliseconds patience) {
  const std::filesystem::path path(path_);
  std::vector<Place> wanted;
  // Asked outside the lock, which a disk that stops answering would hold for every writer.
  if (const auto folder = IdentityOf(path.parent_path().string()))
    wanted.push_back({*folder, path.filename().string()});
  NameFacts facts = LookUp(path_);
  // A symbolic link, also one to nothing yet, leads to a name in another folder, which may be on another disk.
  if (facts.reached != path_) {
    const std::filesystem::path reached(facts.reached);
    if (const auto folder = IdentityOf(reached.parent_path().string()))
      wanted.push_back({*folder, reached.filename().string()});
  }
  if (facts.file) wanted.push_back({*facts.file, {}});
  reached_ = std::move(facts.reached);
  return Hold(std::move(wanted), patience);
}

bool FileClaim::HoldOpened(const File& file, Milliseconds patience) {
  const std::optional<FileIdentity> opened = file.Identity();
  if (!opened) return false;
  const Place place = {*opened, {}};
  if (std::ranges::count(places_, place) != 0) return true;
  // What the name reached before was not opened: it is another writer's to have.
  const auto earlier = std::ranges::find_if(places_, [](const Place& held) { return held.name.empty(); });
  if (earlier != places_.end()) {
    HeldFiles& held = Held();
    {
      const std::lock_guard lock(held.mutex);
      held.places.erase(*earlier);
    }
    places_.erase(earlier);
    held.released.NotifyAll();
  }
  return Hold({place}, patience);
}

void FileClaim::HoldWhatItsNameReaches() {
  // The folder of the name that the links reach, where the file is made, was held last.
  const auto folder =
      std::ranges::find_if(places_.rbegin(), places_.rend(), [](const Place& held) { return !held.name.empty(); });
  if (follows_name_ || folder == places_.rend()) return;
  HeldFiles& held = Held();
  const std::lock_guard lock(held.mutex);
  held.followed.emplace(path_, Followed{reached_, folder->identity.device});
  follows_name_ = true;
}

bool FileClaim::Hold(std::vector<Place> wanted, Milliseconds patience) {
  std::erase_if(wanted, [&](const Place& place) { return std::ranges::count(places_, place) != 0; });
  HeldFiles& held = Held();
  // What the names of files that others make reach now, asked outside the lock as `HoldPlace` asks. Only on the
  // devices of the files wanted, and by the names that their links reach, so that a disk that does not answer holds
  // up no writer of another.
  std::vector<std::pair<std::string, FileIdentity>> reached;
  std::vector<std::pair<std::string, std::string>> names;
  {
    const std::lock_guard lock(held.mutex);
    for (const auto& [name, followed] : held.followed) {
      const auto on_device = [&](const Place& place) {
        return place.name.empty() && place.identity.device == followed.device;
      };
      if (name != path_ && std::ranges::any_of(wanted, on_device)) names.emplace_back(name, followed.reached);
    }
  }
  for (const auto& [name, reached_name] : names) {
    if (const auto identity = IdentityOf(reached_name)) reached.emplace_back(name, *identity);
  }
  std::unique_lock lock(held.mutex);
  const auto taken = [&](const Place& place) {
    return held.places.contains(place) ||
           (place.name.empty() && std::ranges::any_of(reached, [&](const auto& name_and_identity) {
              return name_and_identity.second == place.identity && held.followed.contains(name_and_identity.first);
            }));
  };
  if (!held.released.Wait(lock, patience, [&] { return std::ranges::none_of(wanted, taken); })) return false;
  held.places.insert(wanted.begin(), wanted.end());
  places_.insert(places_.end(), wanted.begin(), wanted.end());
  return true;
}

void FileClaim::Release() {
  if (path_.empty()) return;
  // One that a child copied from its parent holds nothing in the child, where the name may have a claim of its own.
  if (process_ != getpid()) {
    path_.clear();
    places_.clear();
    follows_name_ = false;
    return;
  }
  HeldFiles& held = Held();
  {
    const std::lock_guard lock(held.mutex);
    if (std::exchange(follows_name_, false)) held.followed.erase(path_);
    held.paths.erase(std::exchange(path_, {}));
    for (const Place& place : std::exchange(places_, {})) held.places.erase(place);
  }
  held.released.NotifyAll();
}

}  // namespace zvmp::platform
