// A shop whose records and settings live in a PostgreSQL database (through libpq), one of the
// two back ends of the store (store/record_backend.h).
//
// The schema "shelfward" holds the whole shop:
//   files(name, record_length, records)   every record file and how many records it holds
//   records(file, n, bytes)               record n (from 1) of each file, its bytes unchanged
//   settings(name, content)               every settings and menu file, its bytes unchanged
//   shop(format)                          one row once the shop is complete
// One table of records for every file, rather than a table per file: a new year's file is rows,
// not a table made while the clerk sells, no statement names a table from a file name, and the
// one primary key (file, n) serves every read. Read-only views decode the records for the owner's
// own tools (customers, items, invoices, day_totals).
//
// Each operation is one transaction in READ COMMITTED that first takes the shop's one
// transaction-level advisory lock: the shop's writers run one after another, each reading the
// latest committed state once it holds the lock, so no write is lost and no deadlock can form
// (every writer waits for the same one lock before it touches a row; readers take no lock).
// A page of a list or report is read in one read-only REPEATABLE READ transaction (BeginRead):
// one snapshot, ended before the page waits for the clerk. Other reads outside an operation are
// statements of their own; records are fetched a block at a time,
// and outside a transaction a block serves only a forward scan of one file (a few milliseconds at
// most): a read that goes back, or to another file, asks the server again.
//
// Change marks: marks(name, mark) counts the committed operations that wrote each record file;
// every commit writing a file adds one to its row in the same transaction. Each transaction
// reads the marks with its BEGIN (one request), and a till keeps the blocks it read of each
// file from one transaction to the next with the mark they were read at: while the file's mark
// is still that one (or one more after the till's own commit, whose writes it puts into what it
// keeps) they are served from memory; otherwise the file is read again. A connection made again
// trusts nothing kept, and its marks read as new (ChangeMark adds the connection's count above
// bit 40): a server that went away may have lost a commit made without waiting for the disk.
//
// A commit is one request: its records, the counts of the files that grew and the marks in one
// statement, its settings, and the COMMIT, sent in a pipeline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/record_backend.h"

struct pg_conn;

namespace shelfward {

// A connection string that carries a password, or cannot be read. what() says which.
class ConnInfoRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses (ConnInfoRefused) a libpq connection string or URI with a password in it: passwords
// come from libpq's own means (the password file, a service file, PGPASSWORD), never from a
// shop's folder or a command line.
void CheckConnInfo(const std::string& conninfo);

class DatabaseShop : public RecordBackend {
 public:
  // Connects; DiskError with the server's reason when it cannot.
  explicit DatabaseShop(const std::string& conninfo);
  ~DatabaseShop() override;
  DatabaseShop(const DatabaseShop&) = delete;
  DatabaseShop& operator=(const DatabaseShop&) = delete;

  // Whether the database holds a complete shop.
  bool HoldsShop();
  // Whether the database holds anything of a shop (a shop, or one whose making was cut short).
  bool HoldsSchema();
  // Makes the schema and its views where missing, in one transaction.
  void CreateSchema();
  // Marks the shop complete (after every file of it was made).
  void MarkComplete();
  // The names of every file of the shop (record files and settings), in name order.
  std::vector<std::string> FileNames() override;
  std::optional<std::string> ReadWhole(std::string_view name) override;
  std::optional<std::uint64_t> BytesOf(std::string_view name) override;
  // Runs one statement of SQL text (tests and tools): its rows as texts, NULL as "".
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  // For the fault tests: called before each statement sent inside an operation's transaction
  // (its reads, its writes and the COMMIT), with the server's process id of the connection and
  // the statement's name ("read", "write", ...) or text.
  using StatementHook = std::function<void(int server_pid, std::string_view statement)>;
  void BeforeEachStatement(StatementHook hook) { before_statement_ = std::move(hook); }

  std::unique_ptr<Storage> Open(std::string_view name, std::size_t record_length,
                                bool create) override;
  bool Exists(std::string_view name) override;
  std::optional<std::string> ReadSetting(std::string_view name) override;
  void ReplaceSetting(std::string_view name, std::string_view content) override;
  bool CreateWhole(std::string_view name, std::span<const std::uint8_t> bytes,
                   bool replace) override;
  void Remove(std::string_view name) override;
  void Begin() override;
  void Commit(const std::vector<HeldWrite>& writes, const std::vector<HeldSetting>& settings,
              bool flush_now) override;
  void Rollback() noexcept override;
  // One read-only REPEATABLE READ transaction for a page: a snapshot, no lock, no writer waits.
  void BeginRead() override;
  void EndRead() noexcept override;
  // Inside an operation or a page read: the mark of the file in the state it reads (none when
  // the database keeps no marks: a role that could not add the table to an older shop).
  std::optional<std::uint64_t> ChangeMark(std::string_view name) override;

  // For the record files' storages.
  std::uint64_t SizeOf(const std::string& name, std::size_t record_length);
  void ReadAt(const std::string& name, std::size_t record_length, std::uint64_t offset,
              std::span<std::uint8_t> out);
  void WriteOutside(const std::string& name, std::size_t record_length, std::uint64_t offset,
                    std::span<const std::uint8_t> in);
  void Truncate(const std::string& name, std::size_t record_length, std::uint64_t size);

 private:
  class Result;
  struct Param {
    Param(std::string t) : text(std::move(t)) {}                        // NOLINT: a text parameter
    Param(std::span<const std::uint8_t> b) : bytes(b), binary(true) {}  // NOLINT: a bytea
    std::string text;
    std::span<const std::uint8_t> bytes;  // a bytea sent as it is, when not empty
    bool binary = false;
  };
  // Runs a statement prepared once per connection under `key`. DiskError on failure.
  Result Run(const char* key, const char* sql, const std::vector<Param>& params,
             bool binary_result);
  void Simple(const char* sql);
  // Between StartPipeline and EndPipeline, Run sends its statement and returns no rows; the
  // answers are read by SyncPipeline (DiskError for the first failure). EndPipeline leaves the
  // pipeline whatever happened in it.
  void StartPipeline();
  void SyncPipeline();
  void EndPipeline() noexcept;
  void EnsureConnected();
  [[noreturn]] void Fail(std::string_view what, std::string why = {});
  // Writes records first.. of `name` from `bytes` (whole records) in the open transaction.
  void WriteRecords(const std::string& name, std::size_t record_length, std::int64_t first,
                    std::span<const std::uint8_t> bytes);
  void DropCache() noexcept { blocks_.clear(); }
  std::size_t LengthOf(std::string_view name);

  struct Block {
    std::vector<std::uint8_t> bytes;  // the block's records present, in order
    std::chrono::steady_clock::time_point fetched;
  };

  std::string conninfo_;
  pg_conn* conn_ = nullptr;
  StatementHook before_statement_;
  void Hook(std::string_view statement);
  std::set<std::string> prepared_;
  bool in_transaction_ = false;
  int pipelined_ = -1;                          // statements sent unanswered; -1: no pipeline
  std::vector<const char*> pipeline_prepared_;  // the statements the pipeline prepares
  int read_depth_ = 0;                          // BeginRead calls not yet ended
  bool reading_ = false;                        // the page's read-only transaction is open
  bool read_pending_ = false;                   // and is to open with the next statement
  void StartRead();
  void OpenPendingRead();
  void StopRead() noexcept;
  // The blocks `block` to `last_block` of a file, and its record count when the file has
  // records.
  std::vector<std::vector<std::uint8_t>> Fetch(const std::string& name, std::size_t length,
                                               std::int64_t block, std::int64_t last_block,
                                               std::optional<std::int64_t>& count);
  std::map<std::pair<std::string, std::int64_t>, Block> blocks_;  // outside a transaction
  std::string scan_file_;        // the file the last read outside a transaction was of
  std::uint64_t scan_next_ = 0;  // and the offset just past it
  std::map<std::string, std::size_t, std::less<>> lengths_;  // of the record files met

  // What the till keeps of a record file: the blocks read, and its record count, at `mark`;
  // none: the open transaction's only (it wrote the file, or there are no marks).
  struct Kept {
    std::optional<std::uint64_t> mark;
    std::optional<std::int64_t> count;
    std::map<std::int64_t, std::vector<std::uint8_t>> blocks;
  };
  enum class MarksTable { Unknown, There, Refused };
  static constexpr int kConnectionShift = 40;
  // The marks table there (added to an older shop); Refused when it could not be added.
  void CheckMarks();
  // Sends `begin` with the read of the marks, and drops what is kept at another mark.
  void BeginWithMarks(const char* begin);
  // Inside a transaction: the mark of `name` it reads.
  std::optional<std::uint64_t> MarkOf(std::string_view name) const;
  Kept& KeptOf(const std::string& name);
  // The file is written in the open transaction itself.
  Kept& Dirty(const std::string& name);
  // The transaction ended (committed or not): what was its own only goes.
  void EndKept(bool committed) noexcept;
  // Sends a statement of no parameters in the pipeline.
  void Send(const char* sql);
  std::map<std::string, Kept, std::less<>> kept_;
  std::map<std::string, std::uint64_t, std::less<>> seen_;  // the marks the transaction read
  std::set<std::string, std::less<>> written_;  // the files written in it outside Commit
  MarksTable marks_ = MarksTable::Unknown;
  std::uint64_t connection_ = 0;  // the connections made again
};

// A shop folder as every program opens it: a folder shop, or, when it holds DATABASE.INI, a
// till of the database shop named there (DiskError when that cannot be reached or holds no
// shop; ConnInfoRefused for a connection string with a password).
DataDir OpenShopFolder(const std::filesystem::path& folder);
// The connection string a till folder names, or none for a folder shop.
std::optional<std::string> DatabaseOfFolder(const std::filesystem::path& folder);

}  // namespace shelfward
