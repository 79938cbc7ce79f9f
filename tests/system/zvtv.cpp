/*
 * Runs the zvtv program as a child process and gathers what it printed, its exit status and the
 * temporary files it left. The constructor spawns it with both output streams going to files,
 * which OutputSoFar and ErrorsSoFar can read while it still runs. Finish waits for the end and
 * builds the Outcome, whose Services then parses the printed JSON. process_ is nonzero just while
 * there is a child to signal or wait for.
 */
#include "system/zvtv.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <ranges>
#include <utility>

#include "zvmp/components.h"

namespace zvmp::test {

std::vector<ListedService> Outcome::Services() const {
  std::vector<ListedService> services;
  for (const auto& item : nlohmann::json::parse(out)) {
    ListedService service = {item.at("name"), item.at("service_id"), item.at("channel"), item.at("locator")};
    for (const auto& component : item.at("components")) {
      const auto& pid = component.at("pid");
      // A component without a PID has a JSON null here, which get would reject with an exception.
      service.components.emplace_back(pid.is_null() ? kNoId : pid.get<uint32_t>(), component.at("category"));
    }
    for (const auto& program : item.at("programs")) {
      const auto& start = program.at("start");
      service.programs.push_back({program.at("id"), start.is_null() ? "" : start.get<std::string>(),
                                  program.at("seconds"), program.at("title")});
    }
    services.push_back(service);
  }
  return services;
}

Zvtv::Zvtv(const std::vector<std::string>& arguments, int speed, const std::vector<std::string>& launcher) {
  std::filesystem::create_directory(folder_ / "tmp");
  // env sets both variables for the child alone. TMPDIR leads to the folder that Finish lists as
  // litter.
  std::vector<std::string> words = {"env", "TMPDIR=" + (folder_ / "tmp").string(),
                                    "ZVMP_AIR_SPEED=" + std::to_string(speed)};
  words.insert(words.end(), launcher.begin(), launcher.end());
  // The emulator's words are separated by semicolons and go between the launcher and the program,
  // so "a;b" adds two arguments.
  for (const auto word : std::views::split(std::string_view(ZVMP_EMULATOR), ';')) {
    words.emplace_back(word.begin(), word.end());
  }
  words.push_back(BinFolder() / "zvtv");
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, which must not change or grow from here until
  // the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "err").c_str(), O_WRONLY | O_CREAT, 0600);
  // An error here means that env could not be started. If env cannot run the rest, that shows in
  // the exit status.
  const int error = posix_spawnp(&process_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::system_error(error, std::generic_category(), "zvtv");
}

Outcome RunZvtvUnprivileged(const std::vector<std::string>& arguments) {
  // Root reads any file unless it gives up the capabilities that override the permissions.
  const std::vector<std::string> launcher = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
  return Zvtv(arguments, 4, geteuid() == 0 ? launcher : std::vector<std::string>()).Finish();
}

Zvtv::~Zvtv() {
  if (process_ == 0) return;
  kill(process_, SIGKILL);
  Finish();
}

std::string Zvtv::OutputSoFar() const { return std::string(AsText(ReadFile(folder_ / "out"))); }

std::string Zvtv::ErrorsSoFar() const { return std::string(AsText(ReadFile(folder_ / "err"))); }

void Zvtv::Interrupt() {
  if (process_ != 0) kill(process_, SIGINT);
}

Outcome Zvtv::Finish() {
  int status = 0;
  waitpid(std::exchange(process_, 0), &status, 0);
  Outcome outcome = {
      .status = WIFEXITED(status) ? WEXITSTATUS(status) : -1, .out = OutputSoFar(), .err = ErrorsSoFar()};
  // Listed after the wait, so files that the child deletes on its way out do not count.
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "tmp"))
    outcome.litter.push_back(entry.path());
  return outcome;
}

}  // namespace zvmp::test
