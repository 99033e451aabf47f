// The uploader against a real collector on loopback: offline spells, a collector killed -9
// and started again mid-stream, the game quitting and starting again on the same outbox.
// Every record arrives exactly once, in order per session.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "collector_fixture.h"
#include "services/analytics/outbox.h"
#include "services/analytics/uploader.h"
#include "services/prefs/scratch_dir.h"
#include "support/raw_socket_server.h"

namespace toybox::collector::test {
namespace {

using namespace std::chrono_literals;
using tb::analytics::Uploader;
using tb::analytics::UploadRecord;
using tb::analytics::UploadSettings;

// Names the game sends, cycled through so that order shows.
const std::vector<std::string> kNames = {"AdmobInitializing", "Admob_iAd_LoadRequest_H_Ecpm",
                                         "Admob_MB_ShowCall_M_Ecpm", "Admob_rAd_Closed_H_Ecpm",
                                         "Load_Nimbus_Int"};

UploadSettings Quick(const std::string& url) {
  UploadSettings s;
  s.collector = url;
  s.batch_max = 40;
  s.interval = 0.02;
  s.backoff_first = 0.02;
  s.backoff_max = 0.1;
  s.post_timeout = 2;
  return s;
}

// The uploader takes ownership of both the outbox and the transport. The capacity of 100000 is far
// above the 1800 records of the largest test, so none is dropped for lack of room. The checks are
// EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a value.
std::unique_ptr<Uploader> MakeUploader(const UploadSettings& settings, const std::string& outbox) {
  std::string error;
  auto box = tb::analytics::SqliteOutbox(outbox, 100000, &error);
  EXPECT_TRUE(box) << error;
  auto transport = tb::analytics::CurlUploadTransport(&error);
  EXPECT_TRUE(transport) << error;
  return std::make_unique<Uploader>(settings, std::move(box), std::move(transport), nullptr, 7);
}

UploadRecord Record(const std::string& session, int i) {
  UploadRecord r;
  r.session = session;
  r.time = 1.7e9;  // overwritten below with the present, so the collector's clock check passes
  // The index wraps around the five names: record 7 gets name 2, the third in the list.
  // Neighbouring records thus always differ in name, and a swapped pair shows.
  r.name = kNames[static_cast<std::size_t>(i) % kNames.size()];
  r.version = "1.0";
  r.audience = "general";
  return r;
}

// (session, name) of every stored record, in sequence order.
struct StoredRecord {
  std::string install;
  std::int64_t seq;
  std::string session;
  std::string name;
};
// A store that cannot be opened or queried reads as empty. The order by install and then seq lets
// the tests compare positions directly with sequence numbers.
std::vector<StoredRecord> ReadStore(const std::string& path) {
  std::vector<StoredRecord> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT install, seq, session, name FROM records ORDER BY install, seq",
                     -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                   sqlite3_column_int64(s, 1),
                   reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                   reinterpret_cast<const char*>(sqlite3_column_text(s, 3))});
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Asks every 5 ms until the condition holds or the limit has passed. The condition is tried before
// the clock is looked at, so one that already holds returns true at once. The steady clock keeps a
// change of the system time from stretching or cutting the wait.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(UploadLoopback, EveryRecordArrivesOnceInOrderThroughKillsOfflineSpellsAndRestarts) {
  tb::testutil::ScratchDir dir;
  const std::string db = dir.File("collected.sqlite");
  const std::string outbox = dir.File("outbox.sqlite");
  auto collector = std::make_unique<ForkedCollector>(db, 0);
  // The first collector gets any free port; later ones must take this same port, because the
  // uploader's settings keep the first address throughout.
  const int port = collector->port();
  const UploadSettings settings = Quick(collector->url());
  auto uploader = MakeUploader(settings, outbox);
  const std::string install = uploader->install();

  // Three sessions (runs of the game), 600 records each, handed in frames of 6.
  std::map<std::string, std::vector<std::string>> sent;
  // Frames are counted across the sessions, 100 to each: run-a has 0 to 99, run-b 100 to 199 and
  // run-c 200 to 299. The cases below are spread over all three.
  int frame = 0;
  for (const std::string session : {"run-a", "run-b", "run-c"}) {
    for (int i = 0; i < 600; i += 6, ++frame) {
      std::vector<UploadRecord> records;
      for (int k = i; k < i + 6; ++k) {
        records.push_back(Record(session, k));
        records.back().time = WallNow();
        sent[session].push_back(records.back().name);
      }
      uploader->Hand(std::move(records));
      // A short pause between frames gives the uploader's thread time to post, so that the kills
      // fall among running uploads.
      std::this_thread::sleep_for(200us);
      switch (frame) {
        // Away from frame 40 to 55, and again from 170 to 185: 15 frames of 6, so 90 records are
        // handed over during each gap.
        case 40:  // killed mid-upload, then away for a while: the uploader keeps trying
        case 170:
          collector->Kill();
          break;
        case 55:
        case 185:
          // The new collector is built before the old object is destroyed, so the old process must
          // already have been killed for the port to be free.
          collector = std::make_unique<ForkedCollector>(db, port);
          break;
        case 100:  // the game quits with the collector away and starts again later
          collector->Kill();
          // Destroyed before its successor is made, so that two uploaders never work on the same
          // outbox file at once.
          uploader.reset();
          uploader = MakeUploader(settings, outbox);
          EXPECT_EQ(uploader->install(), install) << "one install id per outbox";
          collector = std::make_unique<ForkedCollector>(db, port);
          break;
        case 260:  // and once while the collector is up
          uploader.reset();
          uploader = MakeUploader(settings, outbox);
          break;
      }
    }
  }
  // WaitStored comes first in each round, so that records still on their way into the outbox are
  // counted and a zero really means that all are gone.
  ASSERT_TRUE(WaitFor([&] {
    uploader->WaitStored();
    return uploader->counters().waiting == 0;
  })) << uploader->counters().waiting
      << " records still waiting";
  // The uploader ends before the collector, and both before the store is read, so nothing changes
  // underneath the checks.
  uploader.reset();
  collector.reset();

  const auto stored = ReadStore(db);
  ASSERT_EQ(stored.size(), 1800u);
  std::map<std::string, std::vector<std::string>> got;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].install, install);
    // Numbers start at 1 and rows come in order, so row i must hold i + 1. A lost record shows as
    // a jump and a doubled one as a repeat.
    ASSERT_EQ(stored[i].seq, static_cast<std::int64_t>(i + 1)) << "a sequence number is missing";
    got[stored[i].session].push_back(stored[i].name);
  }
  EXPECT_EQ(got, sent);
}

TEST(UploadLoopback, NothingLeavesWhileUploadsAreNotAllowed) {
  tb::testutil::ScratchDir dir;
  std::string error;
  InProcessCollector collector(OpenSqliteStore(dir.File("c.sqlite"), &error));
  auto uploader = MakeUploader(Quick(collector.url()), dir.File("outbox.sqlite"));
  // Forbidden before the first record is handed over, so there is no moment in which one could
  // slip out.
  uploader->SetAllowed(false);
  std::vector<UploadRecord> records;
  for (int i = 0; i < 25; ++i) {
    records.push_back(Record("s", i));
    records.back().time = WallNow();
  }
  uploader->Hand(records);
  uploader->SendSoon();
  uploader->WaitStored();
  // 150 ms is more than seven of the 20 ms intervals, time enough for a post to happen if the ban
  // did not hold.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(uploader->counters().posts, 0u);
  EXPECT_EQ(uploader->counters().waiting, 25u);
  EXPECT_TRUE(ReadStore(dir.File("c.sqlite")).empty());
  // The same 25 records now arrive, which shows that they were held back and not thrown away.
  uploader->SetAllowed(true);
  ASSERT_TRUE(WaitFor([&] { return uploader->counters().waiting == 0; }));
  EXPECT_EQ(ReadStore(dir.File("c.sqlite")).size(), 25u);
}

TEST(UploadLoopback, ARecordTheCollectorRefusesIsDroppedAndCountedTheRestArrive) {
  tb::testutil::ScratchDir dir;
  std::string error;
  InProcessCollector collector(OpenSqliteStore(dir.File("c.sqlite"), &error));
  auto uploader = MakeUploader(Quick(collector.url()), dir.File("outbox.sqlite"));
  std::vector<UploadRecord> records;
  for (int i = 0; i < 30; ++i) {
    records.push_back(Record("s", i));
    records.back().time = WallNow();
  }
  // Index 17 becomes sequence number 18, because a new outbox counts from 1.
  records[17].name = "NotAnEventTheGameSends";
  uploader->Hand(records);
  uploader->WaitStored();
  ASSERT_TRUE(WaitFor([&] { return uploader->counters().waiting == 0; }));
  EXPECT_EQ(uploader->counters().refused, 1u);
  // The next batch carries the running count of dropped records.
  uploader->Hand({records[0]});
  uploader->WaitStored();
  ASSERT_TRUE(WaitFor([&] { return uploader->counters().waiting == 0; }));
  const auto stored = ReadStore(dir.File("c.sqlite"));
  // 29 records of the first 30, and the one handed over again. That one gets a new number, so it
  // is stored as a new record and not taken for a repeat.
  ASSERT_EQ(stored.size(), 30u);
  for (const auto& r : stored) EXPECT_NE(r.seq, 18) << "the refused record";
  auto store = OpenSqliteStore(dir.File("c.sqlite"), &error);
  const auto drops = store->Query("SELECT dropped FROM drops", &error);
  ASSERT_TRUE(drops && drops->size() == 1u) << error;
  EXPECT_EQ(drops->front().front(), "1");
}

TEST(UploadLoopback, QuitWaitsHalfASecondForACollectorThatDoesNotAnswerAndKeepsTheRest) {
  tb::testutil::ScratchDir dir;
  // Declared before the server whose handler reads it, so it outlives the handler.
  std::atomic<bool> release{false};
  tb::test::RawSocketServer silent([&](int socket) {
    // The request is read and then left without an answer until the test releases it, or for 10
    // seconds at most.
    tb::test::RawSocketServer::ReadRequestHead(socket);
    WaitFor([&] { return release.load(); }, 10s);
  });
  UploadSettings settings = Quick(silent.Url(""));
  settings.interval = 60;  // nothing goes before the quit
  auto uploader = MakeUploader(settings, dir.File("outbox.sqlite"));
  std::vector<UploadRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back(Record("s", i));
  uploader->Hand(records);
  const auto start = std::chrono::steady_clock::now();
  uploader->Stop();
  const auto took = std::chrono::steady_clock::now() - start;
  // Set only after the time was taken, so it cannot shorten the measured quit; it lets the handler
  // end instead of sitting out its 10 seconds.
  release = true;
  // Half a second of posting, and the thread's own wind-down; far below the post timeout.
  EXPECT_LT(took, 1500ms);
  // Shows that the quit did try to post; with an interval of 60 seconds nothing else would have
  // connected.
  EXPECT_GE(silent.connections(), 1);
  std::string error;
  auto box = tb::analytics::SqliteOutbox(dir.File("outbox.sqlite"), 100, &error);
  ASSERT_TRUE(box) << error;
  EXPECT_EQ(box->size(), 10u) << "what was not acknowledged waits for the next run";
}

TEST(Outbox, KeepsItsCapacityDroppingTheOldestAndCountingThem) {
  tb::testutil::ScratchDir dir;
  std::string error;
  std::vector<std::unique_ptr<tb::analytics::Outbox>> boxes;
  boxes.push_back(tb::analytics::MemoryOutbox(10));
  boxes.push_back(tb::analytics::SqliteOutbox(dir.File("o.sqlite"), 10, &error));
  for (auto& box : boxes) {
    ASSERT_TRUE(box) << error;
    std::vector<UploadRecord> records(25, Record("s", 0));
    ASSERT_TRUE(box->Append(records));
    // Append writes the numbers it gives into the caller's records, 1 to 25 here. With room for
    // 10, numbers 16 to 25 stay and the 15 before them count as dropped.
    EXPECT_EQ(records.back().seq, 25);
    EXPECT_EQ(box->size(), 10u);
    EXPECT_EQ(box->dropped(), 15);
    const auto oldest = box->Oldest(3);
    ASSERT_EQ(oldest.size(), 3u);
    EXPECT_EQ(oldest.front().seq, 16);
    // The range includes both ends, and the flag says whether the removed records count as
    // dropped: 16 and 17 leave the count at 15, 18 raises it to 16. Three fewer than 10 makes 7.
    ASSERT_TRUE(box->Remove(16, 17, false));
    ASSERT_TRUE(box->Remove(18, 18, true));
    EXPECT_EQ(box->size(), 7u);
    EXPECT_EQ(box->dropped(), 16);
  }
  // Reopened, the file has kept its install id, its numbering and its count.
  const std::string install = boxes[1]->install();
  // Closes the file before it is opened again, so what follows is read from disk and not from the
  // old object.
  boxes.clear();
  auto again = tb::analytics::SqliteOutbox(dir.File("o.sqlite"), 10, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->install(), install);
  EXPECT_EQ(again->size(), 7u);
  EXPECT_EQ(again->dropped(), 16);
  std::vector<UploadRecord> one(1, Record("s", 0));
  ASSERT_TRUE(again->Append(one));
  // Numbering goes on from 25 in the reopened file, although only seven records are left in it.
  EXPECT_EQ(one.front().seq, 26) << "a number is never given twice";
}

}  // namespace
}  // namespace toybox::collector::test
