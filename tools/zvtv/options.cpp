/*
 * Turns the command line into an `Options`, whose `run` the caller then calls with that same
 * object. Two tables drive it: `kCommands` pairs a command with the function that takes its
 * operands and the one that runs it, and `kFlags` pairs an option with the commands that accept it
 * and a setter. `ParseOptions` finds the command, applies the options, hands over the operands,
 * and last checks combinations, which need the chosen standard. The help is printed from the same
 * tables. Mistakes leave as a `UsageError`.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "commands.h"
#include "receiver.h"

namespace zvtv {
namespace {

using Words = std::vector<std::string>;

// Thrown by `NumberOf`, and turned into a `UsageError` that names the option.
struct NoNumber {};

uint32_t NumberOf(const std::string& text) {
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be digits: "12x" stops before its end, "-1" does not parse as an
  // unsigned number, and 4294967296 is out of range. All of them throw.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw NoNumber();
  return number;
}

// Finds a row of one of the tables by its name.
template <typename Table>
const auto& Find(const Table& table, const std::string& name, const std::string& what) {
  const auto row = std::ranges::find_if(table, [&](const auto& candidate) { return candidate.name == name; });
  if (row == std::end(table)) throw UsageError("there is no " + what + " '" + name + "'");
  // The row is returned by reference, and `TakeStandardAndAir` keeps its address in the options,
  // so a table passed here has to outlive its uses.
  return *row;
}

// Expects a code that was given, and returns quietly if the table has it. Otherwise the error
// lists the table's codes with their names, so a new row there shows up in the message by itself.
void CheckIsdbtCountry(uint32_t code) {
  if (std::ranges::find(kIsdbtCountries, code, &Country::calling_code) != std::end(kIsdbtCountries)) return;
  std::string known;
  for (const auto& [calling_code, name] : kIsdbtCountries)
    known += (known.empty() ? "" : ", ") + std::to_string(calling_code) + " " + std::string(name);
  throw UsageError("no country of ISDB-T has the calling code " + std::to_string(code) + "; those that do are " +
                   known);
}

// Each of these takes a command's operands, and answers how many it has room for.
size_t TakeNothing(Options&, const Words&) { return 0; }

// The second operand may be left out, and `air` then stays empty, which means the demo broadcast.
// The 2 is the room for operands, not how many came; `ParseOptions` rejects those beyond it.
size_t TakeStandardAndAir(Options& options, const Words& operands) {
  if (operands.empty()) throw UsageError("name a standard");
  options.standard = &Find(Standards(), operands[0], "standard");
  if (operands.size() > 1) options.air = operands[1];
  return 2;
}

size_t TakeStandardAndFolder(Options& options, const Words& operands) {
  // Only the case of one operand is caught here. With none, `TakeStandardAndAir` complains about
  // the missing standard first.
  if (operands.size() == 1) throw UsageError("name a folder");
  return TakeStandardAndAir(options, operands);
}

size_t TakeMedia(Options& options, const Words& operands) {
  if (operands.empty()) throw UsageError("name a file or a URL");
  options.media = operands[0];
  return 1;
}

// `operands` is text for the help alone. What a command really accepts is decided by
// `take_operands`, so the two have to be changed together.
struct Command {
  std::string_view name;
  std::string_view operands;
  const char* help;
  size_t (*take_operands)(Options& options, const Words& operands);
  void (*run)(const Options& options);
};

// `ParseOptions` looks for a command's name as a substring of `Flag::commands`, so a new name must
// not be part of another one listed there: a command "pen" would take the options of "open".
constexpr Command kCommands[] = {
    {"sources", "", "lists the sources that the tuner drivers offer", TakeNothing, ListSources},
    {"scan", "STANDARD [AIR]", "scans, and lists the channels", TakeStandardAndAir, Scan},
    {"guide", "STANDARD [AIR]", "also waits for the programs, and lists them", TakeStandardAndAir, Guide},
    {"play", "STANDARD [AIR]", "plays a service, and reports the frames decoded", TakeStandardAndAir, Play},
    {"open", "FILE|URL", "plays a recording, a media file or a network stream", TakeMedia, Open},
    {"air", "STANDARD DIR", "writes the demo broadcast into a folder, to play as AIR", TakeStandardAndFolder, Air},
};

// The setter of an option without a value is still called with a text, the option's own word,
// which it ignores.
struct Flag {
  std::string_view name;
  std::string_view value;     // Empty when it takes none.
  std::string_view commands;  // Those that take it.
  const char* help;
  void (*set)(Options& options, const std::string& value);
};

// Setters run in the order of the command line, so when an option is repeated its last value
// stays. `--encrypt` and `--mp4` turn recording on themselves and need no `--record`. As options
// may come in either order, a setter cannot judge a combination; `ParseOptions` does so after the
// last one.
constexpr Flag kFlags[] = {
    {"--json", "", "scan guide", "print only a JSON array of the services",
     [](Options& options, const std::string&) { options.json = true; }},
    {"--country", "N", "scan guide play", "the calling code of an ISDB-T country; by default 81, Japan",
     [](Options& options, const std::string& value) { options.country = NumberOf(value); }},
    {"--service", "N", "play", "the service with that id, else the Nth of the list; by default the first",
     [](Options& options, const std::string& value) {
       options.service = NumberOf(value);
       // As the list counts from 1, a service whose id is 0 is chosen by its place in it.
       if (options.service == 0u) throw UsageError("--service counts the services from 1, not from 0");
     }},
    {"--seconds", "S", "play open", "for how long; by default 3",
     [](Options& options, const std::string& value) { options.seconds = NumberOf(value); }},
    {"--out", "DIR", "play open", "where recordings and snapshots go; by default the current folder",
     [](Options& options, const std::string& value) {
       // An empty word counts as a value for `ParseOptions`, so it has to be refused here.
       if (value.empty()) throw UsageError("--out names no folder");
       options.out = value;
     }},
    {"--record", "", "play", "record the stream for those seconds",
     [](Options& options, const std::string&) { options.record = true; }},
    {"--encrypt", "", "play", "record it encrypted, with a key file",
     [](Options& options, const std::string&) { options.record = options.encrypt = true; }},
    {"--mp4", "", "play", "record an MP4 file",
     [](Options& options, const std::string&) { options.record = options.mp4 = true; }},
    {"--snapshot", "", "play open", "write the first picture to a bitmap",
     [](Options& options, const std::string&) { options.snapshot = true; }},
    {"--pause", "S", "play", "pause for S seconds, and then play on behind the broadcast",
     [](Options& options, const std::string& value) { options.pause = NumberOf(value); }},
};

// A left part longer than 22 characters is not cut, but pushes its help text to the right. The
// views are copied into strings because `%s` needs a terminator, which a view does not promise.
void PrintRow(std::string_view name, std::string_view operands, std::string_view help) {
  const std::string left = std::string(name) + ' ' + std::string(operands);
  std::printf("  %-22s %s\n", left.c_str(), std::string(help).c_str());
}

void PrintVersion(const Options&) { std::puts("zvtv " ZVTV_VERSION ", the sample host of ZVMPSDK " ZVTV_VERSION); }

// Runs with options in which nothing but `run` was set, so it must not use `standard`, which is
// null.
void PrintHelp(const Options&) {
  std::puts(
      "zvtv, the sample host of ZVMPSDK\n\nUsage: zvtv COMMAND [OPTIONS]\n       zvtv --version\n\nCommands:");
  for (const Command& command : kCommands) PrintRow(command.name, command.operands, command.help);
  std::puts("\nOptions:");
  for (const Flag& flag : kFlags) PrintRow(flag.name, flag.value, std::string(flag.commands) + ": " + flag.help);
  std::puts("\nStandards:");
  for (const Standard& standard : Standards()) PrintRow(standard.name, "", standard.description);
  std::printf("\nThe library keeps a time-shift buffer, which --pause needs, for %s.\n",
              StandardsWith(&Standard::time_shift).c_str());
  std::puts(
      "\nAIR is one capture, or a folder of captures named after their frequencies in kHz (474000.ts).\n"
      "Without it, zvtv generates a demo broadcast, and removes it at the end. zvtv air STANDARD DIR\n"
      "writes that broadcast into DIR, where it stays: zvtv play STANDARD DIR plays it, and so does a host of\n"
      "your own with ZVMP_AIR=DIR in its environment. Its clock and guide are of the time it was written.");
  // The times come from the constants that the waits themselves use, so the text follows when one
  // of them changes.
  std::printf(
      "\nguide waits on each multiplex until the library reports its programs complete, or until its capture\n"
      "has played through once and no more programs have come for %.1f s; at most %d minutes. A tuner that\n"
      "plays no capture, of another standard than dvb-t, whose programs the library does not report complete\n"
      "as a rule, is left once no more have come for that long. Of cttb and 1seg the library keeps only the\n"
      "present and following programs, which come round every few seconds, so guide waits for those alone;\n"
      "of t-dmb it keeps none. What it waits for, and how many programs it has, go to standard error.\n"
      "open and play say there too what they wait for, once they have waited %d s.\n",
      std::chrono::duration<double>(kGuideQuietTime).count(),
      static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(kLongestGuideWait).count()),
      static_cast<int>(WaitProgress::kInterval.count()));
}

}  // namespace

Options ParseOptions(const Words& arguments) {
  const auto asks_for_help = [](const std::string& word) { return word == "--help" || word == "-h"; };
  // Asking for help wins wherever the word stands, even on a line that is otherwise wrong or where
  // it would be an option's value. The version comes next, also before the other words are
  // examined.
  if (std::ranges::any_of(arguments, asks_for_help)) return {.run = PrintHelp};
  if (std::ranges::find(arguments, "--version") != arguments.end()) return {.run = PrintVersion};
  if (arguments.empty()) throw UsageError("name a command");

  // The command has to be the first word. With "--json scan", the error says that there is no
  // command '--json'.
  const Command& command = Find(kCommands, arguments[0], "command");
  Options options = {.run = command.run};
  Words operands;
  for (auto word = arguments.begin() + 1; word != arguments.end(); ++word) {
    // A word with a single dash is taken as an operand.
    if (!word->starts_with("--")) {
      operands.push_back(*word);
      continue;
    }
    const Flag& flag = Find(kFlags, *word, "option");
    if (flag.commands.find(command.name) == std::string_view::npos)
      throw UsageError(arguments[0] + " takes no " + *word);
    // The next word is taken as the value whatever it looks like, so "--out --json" names a folder
    // "--json". If there is no next word, `word` is at the end and must not be read; the option is
    // then the last argument.
    if (!flag.value.empty() && ++word == arguments.end()) throw UsageError(arguments.back() + " needs a value");
    try {
      flag.set(options, *word);
    } catch (const NoNumber&) {
      // `NumberOf` does not know which option it reads for, so the name is added here. A
      // `UsageError` from a setter passes through as it is.
      throw UsageError(std::string(flag.name) + " takes a whole number from 0 to " +
                       std::to_string(std::numeric_limits<uint32_t>::max()) + ", not '" + *word + "'");
    }
  }
  // This has to come before the checks below, as it sets `options.standard`. With "open a b" the
  // room is 1, so `operands[1]`, "b", is named as the surplus one.
  if (const size_t room = command.take_operands(options, operands); operands.size() > room) {
    throw UsageError("'" + operands[room] + "' is one argument too many");
  }
  if (options.encrypt && options.mp4) throw UsageError("an MP4 recording cannot be encrypted");
  // `standard` is not null here: the commands that accept `--country` all take a standard, and
  // `TakeStandardAndAir` throws without one. Letting another command accept it would need a check
  // for null.
  if (options.country && !options.standard->by_country)
    throw UsageError(std::string(options.standard->name) + " takes no --country: only " +
                     StandardsWith(&Standard::by_country) + " do");
  if (options.country) CheckIsdbtCountry(*options.country);
  // Both need the engine's pictures.
  if ((options.snapshot || options.mp4) && options.standard && !options.standard->decoded) {
    // `open` also takes `--snapshot` but sets no standard, so the condition tests for one first
    // and lets a media file pass.
    throw UsageError(std::string(options.snapshot ? "--snapshot" : "--mp4") + " needs pictures, and our engine " +
                     "decodes none of " + std::string(options.standard->name) + ", only of " +
                     StandardsWith(&Standard::decoded));
  }
  // Only `play` takes `--pause`, so a standard is set. The test is whether the option was given,
  // so a pause of 0 seconds is refused as well where there is no buffer.
  if (options.pause && !options.standard->time_shift) {
    throw UsageError("the library keeps no time-shift buffer for " + std::string(options.standard->name) +
                     ", only for " + StandardsWith(&Standard::time_shift));
  }
  return options;
}

}  // namespace zvtv
