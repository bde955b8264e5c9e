// Reading a large setup package: time and peak heap use of parsePackage()
// against a plain std::getline split of the same text into lines. The target
// for the reader's peak heap is twice the package size.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "engine/package/package.h"
#include "engine/package/package_writer.h"

namespace {

// Heap accounting: every allocation carries its size in front of it.
std::atomic<size_t> heapInUse{0};
// The highest value heapInUse has reached since measure() last reset it to the amount in use at
// the start of a run.
std::atomic<size_t> heapPeak{0};
// Each block from malloc starts with this many bytes holding the requested size. Using the widest
// fundamental alignment keeps the pointer handed out as aligned as malloc's own, e.g. 16: a block
// at 0x1000 is returned as 0x1010.
constexpr size_t kHeader = alignof(std::max_align_t);

// Adds the size to the running total, then raises heapPeak with a compare-exchange loop. A failed
// exchange reloads peak, so the loop ends once peak is at least now, even when another thread
// raised it in between. A malloc failure throws bad_alloc, as operator new must.
void* allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  size_t now = heapInUse += size;
  size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

// Null is ignored, as delete requires. Otherwise the size stored in front of the block is taken
// off the total before the block is freed.
void release(void* pointer) {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  heapInUse -= *static_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

// Replacing the global operators sends every heap allocation through the counters, including those
// made inside standard containers and the package reader. The sized deletes ignore their size
// because the header already holds it.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { release(pointer); }

namespace {

// n fills the first group and n * 7919 the last, both in hex: n = 1 gives
// {00000001-1234-5678-9ABC-000000001EEF}.
std::string guid(size_t n) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08zX-1234-5678-9ABC-%012zX}", n, n * 7919);
  return text;
}

// Every third command, from i = 0, is an If and the rest are Set Variable. One in fifty carries
// the flag C. Each even-numbered command adds three parameter lines: its id, a text and "$".
// writePackage turns all of it into the text that main parses.
std::string bigPackage(size_t commands) {
  kox::SetupPackage p;
  p.productCode = guid(0);
  p.productTitle = "Velmora Viewer";
  p.revisionCode = guid(1);
  p.codePage = 1252;
  for (size_t i = 0; i < commands; ++i) {
    p.commandNames.push_back(i % 3 ? "Set Variable" : "If");
    p.commandIds.push_back(guid(i + 2));
    p.disabledFlags.push_back(i % 50 ? "" : "C");
    p.commandMediaFolders.push_back("");
    p.sourceLineMap.push_back("setup.kox*" + std::to_string(i));
    if (i % 2 == 0) {
      p.parameters.push_back(p.commandIds.back());
      p.parameters.push_back("VAR" + std::to_string(i) + "$KELD$KELD$FALSE");
      p.parameters.push_back("$");
    }
  }
  return kox::writePackage(p);
}

constexpr double kTargetPeakRatio = 2.0;

struct Measure {
  double seconds;
  size_t peakBytes;
};

// Five runs. The time kept is the shortest and the peak kept is the largest. The peak is measured
// above what was in use when the run began, so the package text itself is not counted.
template <class Work>
Measure measure(Work work) {
  Measure best{1e9, 0};
  for (int run = 0; run < 5; ++run) {
    const size_t base = heapInUse.load();
    heapPeak = base;
    auto start = std::chrono::steady_clock::now();
    work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best.seconds = std::min(best.seconds, seconds);
    best.peakBytes = std::max(best.peakBytes, heapPeak.load() - base);
  }
  return best;
}

}  // namespace

int main() {
  const size_t commands = 100000;
  const std::string text = bigPackage(commands);
  const double megabytes = text.size() / 1e6;

  // The results feed sink, and main's exit code depends on it, so the measured work has an effect
  // that is used.
  size_t sink = 0;
  Measure reader = measure([&] { sink += kox::parsePackage(text).parameters.size(); });
  // The baseline: one std::string per line and nothing else.
  Measure getline = measure([&] {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    sink += lines.size();
  });

  std::printf("package: %zu commands, %.1f MB\n", commands, megabytes);
  std::printf("parsePackage:        %.3f s  %.0f MB/s  peak heap %.2fx package\n", reader.seconds,
              megabytes / reader.seconds, double(reader.peakBytes) / text.size());
  std::printf("getline line split:  %.3f s  %.0f MB/s  peak heap %.2fx package\n", getline.seconds,
              megabytes / getline.seconds, double(getline.peakBytes) / text.size());
  std::printf("parsePackage / getline: time %.2fx, peak heap %.2fx\n", reader.seconds / getline.seconds,
              double(reader.peakBytes) / getline.peakBytes);
  // What the reader's result cannot do without while every line is a
  // std::string of its own: the string objects, and the heap text of the
  // lines too long to be kept inside them.
  const kox::SetupPackage parsed = kox::parsePackage(text);
  // A string whose capacity exceeds an empty string's has its text on the heap. Its capacity plus
  // one for the terminator is counted. Shorter lines live inside the string object and only cost
  // sizeof(std::string).
  size_t lines = 0;
  size_t heapText = 0;
  for (const auto* list : {&parsed.commandNames, &parsed.commandIds, &parsed.parameters, &parsed.disabledFlags,
                           &parsed.pluginCommands, &parsed.webMediaPasswords, &parsed.commandMediaFolders,
                           &parsed.componentSizes, &parsed.filePlacements, &parsed.commandHeaders,
                           &parsed.buildConstants, &parsed.sourceLineMap}) {
    lines += list->size();
    for (const std::string& line : *list)
      if (line.capacity() > std::string().capacity()) heapText += line.capacity() + 1;
  }
  std::printf("floor of one std::string per line: objects %.2fx + long lines %.2fx = %.2fx package\n",
              double(lines * sizeof(std::string)) / text.size(), double(heapText) / text.size(),
              double(lines * sizeof(std::string) + heapText) / text.size());
  const double peakRatio = double(reader.peakBytes) / text.size();
  std::printf("parsePackage peak heap / target %.1fx package: %.2f: %s\n", kTargetPeakRatio,
              peakRatio / kTargetPeakRatio, peakRatio <= kTargetPeakRatio ? "met" : "NOT met");
  // Exits with 1 only when neither measurement produced anything.
  return sink == 0;
}
