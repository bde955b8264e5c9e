/*
 * Tests the store's name folding, empty names, binary-safe values, enumeration, case-sensitive
 * mode, its locking across threads, slot caching and the process-wide store. The thread tests hold
 * the lock, let a writer run for 50 ms, then check an atomic flag to show the writer is still
 * blocked.
 */
#include "engine/vars/variable_manager.h"

#include "engine/vars/script_variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kox {
namespace {

// Put under another spelling replaces the value but Enumerate still reports the first spelling
// "Target"; one variable gives 2 entries.
TEST(VariableManager, NamesFoldAsciiAndKeepTheFirstSpelling) {
  TVariableManager store;
  store.Put("Target", "a");
  EXPECT_EQ(store.Get("TARGET"), "a");
  store.Put("TARGET", "b");
  std::vector<std::string> list;
  EXPECT_EQ(store.Enumerate(list), 2u);
  EXPECT_EQ(list, (std::vector<std::string>{"Target", "b"}));
  // Only ASCII letters fold: other bytes must match exactly.
  store.Put("\xe9t\xe9", "1");
  // This name differs from the stored one in its non-ASCII bytes, so it misses; the next differs
  // only in an ASCII letter and hits.
  EXPECT_FALSE(store.Exists("\xc9T\xc9"));
  EXPECT_TRUE(store.Exists("\xe9T\xe9"));
}

// An empty value under "EMPTY" exists and Find gives an engaged empty optional, which tells it
// from a missing name that Get also reports as "".
TEST(VariableManager, EmptyNameIsNeverStoredButEmptyValueIs) {
  TVariableManager store;
  store.Put("", "x");
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_FALSE(store.Exists(""));
  EXPECT_EQ(store.Get(""), "");
  store.Put("EMPTY", "");
  EXPECT_TRUE(store.Exists("empty"));
  EXPECT_EQ(store.Find("empty"), std::optional<std::string>(""));
  EXPECT_EQ(store.Find("missing"), std::nullopt);
  EXPECT_EQ(store.Get("missing"), "");
}

TEST(VariableManager, ValuesAreBinarySafe) {
  TVariableManager store;
  const std::string value("a\0b\r\n\xff", 6);
  store.Put(std::string("N\0X", 3), value);
  EXPECT_EQ(store.Get(std::string("n\0x", 3)), value);
  // "N" is only the part before the NUL, so a miss shows the whole length is compared.
  EXPECT_FALSE(store.Exists("N"));
}

TEST(VariableManager, EnumerateAndClear) {
  TVariableManager store;
  store.Put("A", "1");
  store.Put("B", "2");
  // The stale entry checks that Enumerate empties the list first; the map's order is not fixed, so
  // the pairs are sorted.
  std::vector<std::string> list{"stale"};
  EXPECT_EQ(store.Enumerate(list), 4u);
  std::vector<std::pair<std::string, std::string>> pairs{{list[0], list[1]}, {list[2], list[3]}};
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}}));
  store.Clear();
  EXPECT_EQ(store.Enumerate(list), 0u);
  EXPECT_TRUE(list.empty());
}

TEST(VariableManager, CaseSensitiveStoreComparesBytes) {
  TVariableManager store(true, false);
  store.Put("a", "1");
  store.Put("A", "2");
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_EQ(store.Get("a"), "1");
  EXPECT_EQ(store.Get("A"), "2");
}

TEST(VariableManager, LockIsReentrantAndExcludesOtherThreads) {
  TVariableManager store;
  std::atomic<bool> written{false};
  store.Lock(true);
  // The mutex is recursive, so this thread can take it again while Lock(true) holds it.
  store.Put("P", "1");                 // takes the lock again on this thread
  EXPECT_EQ(store.Get("P"), "1");      // and again through Lock(false)
  std::thread writer([&] {
    store.Put("P", "2");
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // After the sleep the flag is still false because the writer waits in Put until Unlock(true).
  EXPECT_FALSE(written.load());        // the writer waits for our lock
  EXPECT_EQ(store.Get("P"), "1");
  store.Unlock(true);
  writer.join();
  EXPECT_EQ(store.Get("P"), "2");
}

TEST(VariableManager, ConcurrentWritersAndReaders) {
  TVariableManager store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 2000; ++i) {
        store.Put("KELD_thProgress", std::to_string(i));
        store.Put("T" + std::to_string(t) + "_" + std::to_string(i % 50), "v");
        (void)store.ExpandReferences("$KELD_thProgress$ of $T0_1$");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each of 4 threads adds 50 names, plus the one shared name: 1 + 4 * 50 = 201; every thread
  // writes "1999" last, so that value wins whichever ends last.
  EXPECT_EQ(store.Count(), 1u + 4u * 50u);
  EXPECT_EQ(store.Get("KELD_THPROGRESS"), "1999");
}

// What a read through a slot gives, or "<missing>".
std::string slotValue(const TVariableManager& store, const VariableSlot& slot) {
  // The default marks absence, since WithValue does not call the visitor when the variable is
  // missing.
  std::string seen = "<missing>";
  store.WithValue(slot, [&](const std::string& value) { seen = value; });
  return seen;
}

TEST(VariableManager, SlotFollowsAssignmentsAdditionsAndClear) {
  TVariableManager store;
  store.Put("Other", "o");
  VariableSlot slot("silent");
  EXPECT_EQ(slotValue(store, slot), "<missing>");
  store.Put("SILENT", "TRUE");  // added after the slot found nothing
  // The addition raised the generation, so the slot looks the name up again.
  EXPECT_EQ(slotValue(store, slot), "TRUE");
  store.Put("Silent", "FALSE");  // replaced in place
  EXPECT_EQ(slotValue(store, slot), "FALSE");
  for (int i = 0; i < 1000; ++i) store.Put("V" + std::to_string(i), "x");  // the map rehashes
  // 1000 additions rehash the map but the node does not move, so the re-resolved pointer still
  // gives "FALSE".
  EXPECT_EQ(slotValue(store, slot), "FALSE");
  store.Clear();
  EXPECT_EQ(slotValue(store, slot), "<missing>");
  // ImportVariables is expected to set SILENT to "again".
  ImportVariables(store, "SILENT,again");
  EXPECT_EQ(slotValue(store, slot), "again");

  // A slot used with a second store looks its name up there.
  TVariableManager second;
  second.Put("SILENT", "second");
  // A different store pointer forces a lookup there, and switching back looks up again.
  EXPECT_EQ(slotValue(second, slot), "second");
  EXPECT_EQ(slotValue(store, slot), "again");
  // Names of a case-sensitive store compare byte for byte.
  TVariableManager exact(true, false);
  exact.Put("SILENT", "upper");
  EXPECT_EQ(slotValue(exact, slot), "<missing>");
  EXPECT_EQ(slotValue(exact, VariableSlot("SILENT")), "upper");
  EXPECT_EQ(slotValue(store, VariableSlot("")), "<missing>");
}

TEST(VariableManager, SeveralSlotsReadUnderOneLock) {
  TVariableManager store;
  store.Put("A", "1");
  const VariableSlot a("a"), b("B");
  std::atomic<bool> written{false};
  std::thread writer;
  std::string seen;
  store.WithValues([&](const TVariableManager::LockedView& view) {
    writer = std::thread([&] {
      store.Put("B", "2");
      written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // WithValues holds the lock for the whole read, so the Put of B waits and b is still missing,
    // giving "1-".
    EXPECT_FALSE(written.load());  // the writer waits until both are read
    seen = *view.find(a) + (view.find(b) == nullptr ? "-" : *view.find(b));
  });
  writer.join();
  EXPECT_EQ(seen, "1-");
  EXPECT_EQ(slotValue(store, b), "2");
}

TEST(VariableManager, ProcessStoreIsOneCaseInsensitiveStore) {
  TVariableManager& store = variableStore();
  EXPECT_EQ(&store, &variableStore());
  store.Put("ProcessWide", "1");
  // Clearing at the end leaves the shared process store empty for later tests.
  EXPECT_EQ(variableStore().Get("PROCESSWIDE"), "1");
  store.Clear();
}

}  // namespace
}  // namespace kox
