// Steps per second of the interpreter core on a counted loop
//
//   Label top / Mathematics $I$ + 1 -> I / If I = N / GoTo done / End /
//   GoTo top / Label done
//
// five executed steps per turn, 1,000,000 steps in a run, best of five runs
// (by CPU time, which another process on the machine disturbs less than the
// wall clock). The target is 5,000,000 steps/s.
//
// The peer runs the same loop in a plain interpreter that does the same
// per-step bookkeeping the straightforward way: before every step it reads
// the eight variables the engine follows, by name, from a std::map with
// case-folded names, expands each "$NAME$" parameter by a scan and writes the
// result back by name. It shows what the engine's step costs next to an
// engine that has to do the same work without any care for speed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/script/interpreter/interpreter.h"
#include "engine/script/script_store.h"
#include "engine/vars/variable_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long kSteps = 1'000'000;
constexpr long long kStepsPerTurn = 5;
constexpr long long kTurns = kSteps / kStepsPerTurn;
constexpr int kRuns = 5;
constexpr double kTargetStepsPerSecond = 5e6;

// Seconds of CPU time this process has used.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds on the system tick clock: what the engine reads on every step
// (GetTickCount) is as coarse and as cheap.
long long tickSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long long>(now.tv_sec);
}

// The engine refreshes DATE and TIME once per second; so does this host environment.
class HostEnvironment : public kox::RunEnvironment {
 public:
  void refreshClock(kox::TVariableManager& store) override {
    const long long second = tickSeconds();
    if (second == lastSecond_) return;
    lastSecond_ = second;
    store.Put("TIME", std::to_string(second));
  }

 private:
  long long lastSecond_ = -1;
};

// Used only when the values family is not in this build.
void increment(kox::CommandContext& context) {
  context.writeResult(context.parameter(4), std::to_string(std::stoll(context.expanded(1)) + 1));
}
constexpr kox::CommandEntry kFallback[] = {{"Mathematics", increment}};

kox::ScriptLists loopScript() {
  const std::vector<std::vector<std::string>> commands{
      {"Label", "top"},
      {"Mathematics", "$I$", "1", "0", "I"},
      {"If", "I", "0", std::to_string(kTurns), "FALSE"},
      {"GoTo Label", "done"},
      {"End"},
      {"GoTo Label", "top"},
      {"Label", "done"},
  };
  kox::ScriptLists lists;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string id = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
    lists.commandNames.push_back(commands[i][0]);
    lists.commandIds.push_back(id);
    lists.disabledFlags.emplace_back();
    lists.parameters.push_back(id);
    for (size_t p = 1; p < commands[i].size(); ++p) lists.parameters.push_back(commands[i][p]);
  }
  return lists;
}

// A run's steps per second by CPU time and by wall time.
struct Rate {
  double cpu = 0;
  double wall = 0;
};

template <class Run>
Rate bestOf(Run run, long long& executed) {
  Rate best;
  for (int i = 0; i < kRuns; ++i) {
    const double cpuStart = cpuSeconds();
    const auto wallStart = Clock::now();
    executed = run();
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    best.cpu = std::max(best.cpu, executed / cpu);
    best.wall = std::max(best.wall, executed / wall);
  }
  return best;
}

long long runEngine(const kox::CommandTable& table) {
  kox::ScriptStore script(loopScript());
  script.fillLabelTable();
  kox::TVariableManager store;
  for (const char* name : {"LOGGED", "SILENT", "TITLE", "KELDLOGO", "OVERRIDECACHE", "LANGUAGE", "ALLUSERS",
                           "KELD_IsCancelled", "ABORT", "ABORTONERROR"})
    store.Put(name, "");
  store.Put("I", "0");
  HostEnvironment environment;
  kox::SilentDialogHost dialogs;
  kox::Interpreter interpreter(script, store, environment, dialogs, table, kox::RunSettings{});
  interpreter.run();
  if (store.Get("I") != std::to_string(kTurns)) std::printf("unexpected result I=%s\n", store.Get("I").c_str());
  return static_cast<long long>(interpreter.executedSteps());
}

// The peer's store: names compare with ASCII letters folded, as the engine's do.
struct FoldedLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(kox::asciiUpper(x)) < static_cast<unsigned char>(kox::asciiUpper(y));
    });
  }
};
using PeerStore = std::map<std::string, std::string, FoldedLess>;

// "$NAME$" references replaced by their values (one level, by a scan).
std::string peerExpand(const PeerStore& store, const std::string& text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t open = text.find('$', pos);
    const size_t close = open == std::string::npos ? std::string::npos : text.find('$', open + 1);
    if (close == std::string::npos) {
      out.append(text, pos, std::string::npos);
      break;
    }
    out.append(text, pos, open - pos);
    auto it = store.find(text.substr(open + 1, close - open - 1));
    if (it != store.end()) {
      out += it->second;
      pos = close + 1;
    } else {
      out += '$';
      pos = open + 1;
    }
  }
  return out;
}

struct PeerCommand {
  enum Kind { Label, Increment, IfEqual, GoTo, End } kind;
  std::vector<std::string> parameters;
  size_t target = 0;  // GoTo, and a false If: where to go on
};

long long runPeer() {
  const std::string turns = std::to_string(kTurns);
  const std::vector<PeerCommand> program{{PeerCommand::Label, {"top"}},
                                         {PeerCommand::Increment, {"$I$", "1", "0", "I"}},
                                         {PeerCommand::IfEqual, {"I", "0", turns, "FALSE"}, 4},
                                         {PeerCommand::GoTo, {"done"}, 6},
                                         {PeerCommand::End, {}},
                                         {PeerCommand::GoTo, {"top"}, 0},
                                         {PeerCommand::Label, {"done"}}};
  PeerStore store;
  for (const char* name : {"LOGGED", "SILENT", "TITLE", "KELDLOGO", "OVERRIDECACHE", "LANGUAGE", "ALLUSERS",
                           "KELD_IsCancelled", "ABORT", "ABORTONERROR"})
    store[name] = "";
  store["I"] = "0";
  std::string lastLog, lastTitle, lastLanguage;
  long long executed = 0;
  bool silent = false;
  for (size_t pc = 0; pc < program.size();) {
    // The per-step bookkeeping: the followed variables, read by name.
    for (auto [name, last] : {std::pair{"LOGGED", &lastLog}, std::pair{"TITLE", &lastTitle},
                              std::pair{"LANGUAGE", &lastLanguage}})
      if (const auto& value = store[name]; value != *last) *last = value;
    silent = store["SILENT"] == "TRUE";
    if (store["KELDLOGO"] == "TRUE" || !store["OVERRIDECACHE"].empty()) return -1;
    store["ABORT"] = store["KELD_IsCancelled"] == "TRUE" ? "TRUE" : "FALSE";
    const PeerCommand& command = program[pc++];
    ++executed;
    switch (command.kind) {
      case PeerCommand::Label:
      case PeerCommand::End: break;
      case PeerCommand::Increment: {
        const long long a = std::stoll(peerExpand(store, command.parameters[0]));
        const long long b = std::stoll(peerExpand(store, command.parameters[1]));
        store[command.parameters[3]] = std::to_string(a + b);
        break;
      }
      case PeerCommand::IfEqual:
        if (store[command.parameters[0]] != peerExpand(store, command.parameters[2])) pc = command.target;
        break;
      case PeerCommand::GoTo: pc = command.target; break;
    }
  }
  if (silent) std::printf("unexpected SILENT\n");
  return executed;
}

}  // namespace

int main() {
  const kox::CommandTable& engine = kox::engineCommandTable();
  const bool haveMathematics =
      engine.resolve("Mathematics", {}).kind == kox::ResolvedCommand::Kind::Family;
  kox::CommandTable fallback;
  fallback.add(kFallback);
  const kox::CommandTable& table = haveMathematics ? engine : fallback;
  long long engineSteps = 0;
  long long peerSteps = 0;
  const Rate engineRate = bestOf([&] { return runEngine(table); }, engineSteps);
  const Rate peerRate = bestOf(runPeer, peerSteps);
  std::printf("interpreter core (%s): %lld steps, %.0f steps/s (CPU time), %.0f steps/s (wall)\n",
              haveMathematics ? "\"Mathematics\" of the values family" : "stand-in increment command", engineSteps,
              engineRate.cpu, engineRate.wall);
  std::printf("peer, plain interpreter with the same per-step reads over std::map: %lld steps, %.0f steps/s (CPU time)\n",
              peerSteps, peerRate.cpu);
  std::printf("ratio core / peer: %.2f\n", engineRate.cpu / peerRate.cpu);
  std::printf("ratio core / target 5,000,000 steps/s: %.2f: %s\n", engineRate.cpu / kTargetStepsPerSecond,
              engineRate.cpu >= kTargetStepsPerSecond ? "met" : "NOT met");
  return 0;
}
