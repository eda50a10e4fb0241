#include "store/database/database_shop.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

#include "store/database/database_views.h"
#include "store/installation.h"
#include "values/errors.h"

namespace shelfward {
namespace {

// The one lock every writing operation of a shop takes first ("SHELFWRD").
constexpr const char* kShopLock = "SELECT pg_advisory_xact_lock(5982435093137019716)";
// An operation's start, its transaction and that lock, in one request.
constexpr const char* kBeginLocked = "BEGIN; SELECT pg_advisory_xact_lock(5982435093137019716)";
// Records fetched together, and how long a block read outside a transaction stays in use.
constexpr std::int64_t kBlockRecords = 32;
constexpr auto kFreshOutside = std::chrono::milliseconds(5);
// Statements sent in a pipeline before their answers are read.
constexpr int kPipelineStatements = 64;
// The records' bytes one statement of a commit carries at most (a few megabytes).
constexpr std::size_t kMostStatementBytes = 4 << 20;
// What a till keeps of the record files from one transaction to the next at most; past it, it
// keeps nothing and reads again.
constexpr std::size_t kMostKeptBytes = 64 << 20;

constexpr std::string_view kSchema = R"sql(
CREATE SCHEMA IF NOT EXISTS shelfward;
CREATE TABLE IF NOT EXISTS shelfward.files (
  name text PRIMARY KEY,
  record_length integer NOT NULL CHECK (record_length > 0),
  records bigint NOT NULL CHECK (records >= 0));
CREATE TABLE IF NOT EXISTS shelfward.records (
  file text NOT NULL,
  n bigint NOT NULL CHECK (n >= 1),
  bytes bytea NOT NULL,
  PRIMARY KEY (file, n));
CREATE TABLE IF NOT EXISTS shelfward.settings (
  name text PRIMARY KEY,
  content bytea NOT NULL);
CREATE TABLE IF NOT EXISTS shelfward.shop (format integer NOT NULL);
)sql";
// How many committed operations wrote each record file (a file without a row: none). A shop
// made before the table was there gets it from the first till that connects.
constexpr std::string_view kMarksTable = R"sql(
CREATE TABLE IF NOT EXISTS shelfward.marks (
  name text PRIMARY KEY,
  mark bigint NOT NULL CHECK (mark >= 0));
)sql";

// The record length of a file of the installation (a year's file included), 0 for a settings
// file.
std::size_t InstalledLength(std::string_view name) {
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    if (file.name == name) return file.record_length;
  if (name.size() == 9 && name[0] == 'Y' && name.substr(5) == ".DAT")
    return kInstalledYearRecordLength;
  return 0;
}

std::int64_t BigEndian64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return static_cast<std::int64_t>(v);
}

}  // namespace

// --- Connection strings ---------------------------------------------------------------------

void CheckConnInfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    std::string why = error != nullptr ? error : "it cannot be read";
    PQfreemem(error);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw ConnInfoRefused("the database connection string is not valid: " + why);
  }
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr) password = true;
  PQconninfoFree(options);
  if (password)
    throw ConnInfoRefused(
        "the database connection string holds a password; leave it out and give it through "
        "the password file (~/.pgpass), a service file or PGPASSWORD");
}

// --- Results --------------------------------------------------------------------------------

class DatabaseShop::Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  ~Result() {
    if (r_ != nullptr) PQclear(r_);
  }
  bool Ok() const {
    const ExecStatusType s = PQresultStatus(r_);
    return r_ != nullptr &&
           (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY);
  }
  std::string Error() const { return r_ != nullptr ? PQresultErrorMessage(r_) : ""; }
  int Rows() const { return PQntuples(r_); }
  int Columns() const { return PQnfields(r_); }
  const char* Value(int row, int col) const { return PQgetvalue(r_, row, col); }
  int Length(int row, int col) const { return PQgetlength(r_, row, col); }
  std::string Text(int row, int col) const {
    return std::string(Value(row, col), Length(row, col));
  }
  std::int64_t Affected() const { return std::atoll(PQcmdTuples(r_)); }

 private:
  PGresult* r_;
};

// --- The connection -------------------------------------------------------------------------

DatabaseShop::DatabaseShop(const std::string& conninfo) : conninfo_(conninfo) {
  CheckConnInfo(conninfo);
  EnsureConnected();
}

DatabaseShop::~DatabaseShop() {
  if (conn_ != nullptr) PQfinish(conn_);
}

void DatabaseShop::EnsureConnected() {
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) return;
  if (conn_ != nullptr) {
    // A server that went away may have lost its last commits made without waiting for the disk
    // (a reservation): every mark reads as new, so nothing kept before is trusted (it goes with
    // the next transaction's marks; a read under way may still hold it).
    PQreset(conn_);
    ++connection_;
    marks_ = MarksTable::Unknown;
  } else {
    conn_ = PQconnectdb(conninfo_.c_str());
  }
  prepared_.clear();
  if (PQstatus(conn_) != CONNECTION_OK) Fail("cannot reach the database");
  // Our own notices (a schema already there) are no news for the clerk.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
}

void DatabaseShop::Fail(std::string_view what, std::string why) {
  if (why.empty()) why = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  if (conn_ != nullptr && PQstatus(conn_) != CONNECTION_OK)
    why = "the connection to the database was lost (" + why + ")";
  throw DiskError(std::string(what) + ": " + why);
}

DatabaseShop::Result DatabaseShop::Run(const char* key, const char* sql,
                                       const std::vector<Param>& params, bool binary_result) {
  OpenPendingRead();
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Outside a transaction a lost connection is made again; inside, the transaction is gone.
    if (in_transaction_) Fail("the operation was not made");
    reading_ = false;  // the page's snapshot went with the connection; it reads on without one
    EnsureConnected();
  }
  Hook(key);
  if (prepared_.count(key) == 0) {
    if (pipelined_ >= 0) {
      if (PQsendPrepare(conn_, key, sql, static_cast<int>(params.size()), nullptr) != 1)
        Fail("the operation was not made");
      ++pipelined_;
      pipeline_prepared_.push_back(key);
    } else {
      Result prepared(PQprepare(conn_, key, sql, static_cast<int>(params.size()), nullptr));
      if (!prepared.Ok()) Fail("the database refused a request", prepared.Error());
    }
    prepared_.insert(key);
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param& p : params) {
    if (p.binary) {
      // A bytea of no bytes still needs a pointer that is not null.
      static const char kNothing = 0;
      values.push_back(p.bytes.empty() ? &kNothing : reinterpret_cast<const char*>(p.bytes.data()));
      lengths.push_back(static_cast<int>(p.bytes.size()));
      formats.push_back(1);
    } else {
      values.push_back(p.text.c_str());
      lengths.push_back(0);
      formats.push_back(0);
    }
  }
  if (pipelined_ >= 0) {
    if (PQsendQueryPrepared(conn_, key, static_cast<int>(params.size()), values.data(),
                            lengths.data(), formats.data(), binary_result ? 1 : 0) != 1)
      Fail("the operation was not made");
    // A few dozen at a time: the server's answers never fill the socket while we send.
    if (++pipelined_ >= kPipelineStatements) SyncPipeline();
    return Result(nullptr);
  }
  Result r(PQexecPrepared(conn_, key, static_cast<int>(params.size()), values.data(),
                          lengths.data(), formats.data(), binary_result ? 1 : 0));
  if (!r.Ok()) Fail("the database refused a request", r.Error());
  return r;
}

void DatabaseShop::StartPipeline() {
  if (PQenterPipelineMode(conn_) != 1) Fail("the operation was not made");
  pipelined_ = 0;
  pipeline_prepared_.clear();
}

void DatabaseShop::SyncPipeline() {
  // Every statement sent answers, then the sync; the first failure is the one reported (the
  // server skips the rest of the statements after it).
  std::string error;
  bool lost = PQpipelineSync(conn_) != 1;
  int nothing = 0;  // results ended without a new one: a connection that went away
  while (!lost) {
    PGresult* r = PQgetResult(conn_);
    if (r == nullptr) {
      if (PQstatus(conn_) != CONNECTION_OK || ++nothing > 1) lost = true;
      continue;
    }
    nothing = 0;
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.empty())
      error =
          status == PGRES_PIPELINE_ABORTED ? "a statement was skipped" : PQresultErrorMessage(r);
    PQclear(r);
  }
  pipelined_ = 0;
  if (lost || !error.empty()) {
    // A statement prepared in the pipeline may have been skipped: prepare it again next time.
    for (const char* key : pipeline_prepared_) prepared_.erase(key);
    pipeline_prepared_.clear();
    if (lost) Fail("the operation was not made");
    Fail("the database refused a request", error);
  }
  pipeline_prepared_.clear();
}

void DatabaseShop::EndPipeline() noexcept {
  if (pipelined_ < 0) return;
  pipelined_ = -1;
  for (const char* key : pipeline_prepared_) prepared_.erase(key);
  pipeline_prepared_.clear();
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) return;
  if (PQexitPipelineMode(conn_) == 1) return;
  // Answers still to come (a failure mid-way): read them, then leave the pipeline.
  PQpipelineSync(conn_);
  for (int nothing = 0; nothing < 2 && PQstatus(conn_) == CONNECTION_OK;) {
    PGresult* r = PQgetResult(conn_);
    if (r == nullptr) {
      ++nothing;
      continue;
    }
    nothing = 0;
    const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (synced && PQexitPipelineMode(conn_) == 1) return;
  }
  PQexitPipelineMode(conn_);
}

void DatabaseShop::Simple(const char* sql) {
  OpenPendingRead();
  if (PQstatus(conn_) != CONNECTION_OK) {
    if (in_transaction_) Fail("the operation was not made");
    reading_ = false;  // the page's snapshot went with the connection; it reads on without one
    EnsureConnected();
  }
  Hook(sql);
  Result r(PQexec(conn_, sql));
  if (!r.Ok()) Fail("the database refused a request", r.Error());
}

void DatabaseShop::Hook(std::string_view statement) {
  if (before_statement_ && in_transaction_) before_statement_(PQbackendPID(conn_), statement);
}

std::vector<std::vector<std::string>> DatabaseShop::Query(const std::string& sql) {
  EnsureConnected();
  Result r(PQexec(conn_, sql.c_str()));
  if (!r.Ok()) Fail("the database refused a request", r.Error());
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < r.Rows(); ++i) {
    rows.emplace_back();
    for (int c = 0; c < r.Columns(); ++c) rows.back().push_back(r.Text(i, c));
  }
  return rows;
}

// --- The schema -----------------------------------------------------------------------------

bool DatabaseShop::HoldsSchema() {
  Result r = Run("schema", "SELECT to_regclass('shelfward.shop') IS NOT NULL", {}, false);
  return r.Text(0, 0) == "t";
}

bool DatabaseShop::HoldsShop() {
  if (!HoldsSchema()) return false;
  Result r = Run("complete", "SELECT count(*) FROM shelfward.shop", {}, false);
  return r.Text(0, 0) != "0";
}

void DatabaseShop::CreateSchema() {
  Simple("BEGIN");
  in_transaction_ = true;
  try {
    Simple(kShopLock);
    Simple(std::string(kSchema).c_str());
    Simple(std::string(kMarksTable).c_str());
    Simple(std::string(DatabaseViewsSql()).c_str());
    Simple("COMMIT");
  } catch (...) {
    Rollback();
    throw;
  }
  in_transaction_ = false;
  marks_ = MarksTable::Unknown;  // asked again with the next transaction
}

void DatabaseShop::MarkComplete() {
  Simple(
      "INSERT INTO shelfward.shop (format) SELECT 1 WHERE NOT EXISTS (SELECT FROM shelfward.shop)");
}

std::vector<std::string> DatabaseShop::FileNames() {
  Result r = Run("names",
                 "SELECT name FROM shelfward.files UNION SELECT name FROM shelfward.settings "
                 "ORDER BY 1",
                 {}, false);
  std::vector<std::string> names;
  for (int i = 0; i < r.Rows(); ++i) names.push_back(r.Text(i, 0));
  return names;
}

std::optional<std::string> DatabaseShop::ReadWhole(std::string_view name) {
  if (std::optional<std::string> setting = ReadSetting(name)) return setting;
  Result r = Run("whole",
                 "SELECT string_agg(bytes, ''::bytea ORDER BY n) FROM shelfward.records "
                 "WHERE file = $1",
                 {{std::string(name)}}, true);
  if (!Exists(name)) return std::nullopt;
  return std::string(r.Value(0, 0), static_cast<std::size_t>(r.Length(0, 0)));
}

std::optional<std::uint64_t> DatabaseShop::BytesOf(std::string_view name) {
  Result r = Run("bytes",
                 "SELECT records * record_length FROM shelfward.files WHERE name = $1 UNION ALL "
                 "SELECT length(content) FROM shelfward.settings WHERE name = $1",
                 {{std::string(name)}}, false);
  if (r.Rows() == 0) return std::nullopt;
  return std::stoull(r.Text(0, 0));
}

// --- Record files ---------------------------------------------------------------------------

namespace {

class DatabaseRecords : public Storage {
 public:
  DatabaseRecords(DatabaseShop& shop, std::string name, std::size_t length)
      : shop_(shop), name_(std::move(name)), length_(length) {}
  std::uint64_t Size() override { return shop_.SizeOf(name_, length_); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    shop_.ReadAt(name_, length_, offset, out);
  }
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> in) override {
    shop_.WriteOutside(name_, length_, offset, in);
  }
  void Truncate(std::uint64_t size) override { shop_.Truncate(name_, length_, size); }
  void Sync() override {}

 private:
  DatabaseShop& shop_;
  std::string name_;
  std::size_t length_;
};

}  // namespace

std::unique_ptr<Storage> DatabaseShop::Open(std::string_view name, std::size_t record_length,
                                            bool create) {
  const std::string file(name);
  Result r =
      Run("open", "SELECT record_length FROM shelfward.files WHERE name = $1", {{file}}, false);
  if (r.Rows() == 0) {
    if (!create) throw FileNotFound(file);
    Run("create",
        "INSERT INTO shelfward.files (name, record_length, records) VALUES ($1, $2, 0) "
        "ON CONFLICT (name) DO NOTHING",
        {{file}, {std::to_string(record_length)}}, false);
  } else if (std::stoull(r.Text(0, 0)) != record_length) {
    throw DamagedFile(file + " holds records of " + r.Text(0, 0) + " bytes, not " +
                      std::to_string(record_length));
  }
  lengths_[file] = record_length;
  return std::make_unique<DatabaseRecords>(*this, file, record_length);
}

std::uint64_t DatabaseShop::SizeOf(const std::string& name, std::size_t record_length) {
  OpenPendingRead();
  Kept* kept = in_transaction_ || reading_ ? &KeptOf(name) : nullptr;
  if (kept != nullptr && kept->count)
    return static_cast<std::uint64_t>(*kept->count) * record_length;
  Result r = Run("size", "SELECT records FROM shelfward.files WHERE name = $1", {{name}}, false);
  if (r.Rows() == 0) throw FileNotFound(name);
  const std::int64_t records = std::stoll(r.Text(0, 0));
  if (kept != nullptr) kept->count = records;
  return static_cast<std::uint64_t>(records) * record_length;
}

std::vector<std::vector<std::uint8_t>> DatabaseShop::Fetch(const std::string& name,
                                                           std::size_t length, std::int64_t block,
                                                           std::int64_t last_block,
                                                           std::optional<std::int64_t>& count) {
  const std::int64_t first = block * kBlockRecords + 1;
  // With the file's record count: in a transaction it serves the size asked next.
  Result r = Run(
      "read",
      "SELECT r.n, r.bytes, f.records FROM shelfward.files AS f "
      "JOIN shelfward.records AS r ON r.file = f.name AND r.n BETWEEN $2 AND $3 "
      "WHERE f.name = $1 ORDER BY r.n",
      {{name}, {std::to_string(first)}, {std::to_string((last_block + 1) * kBlockRecords)}}, true);
  if (r.Rows() > 0 && r.Length(0, 2) == 8) count = BigEndian64(r.Value(0, 2));
  std::vector<std::vector<std::uint8_t>> blocks(static_cast<std::size_t>(last_block - block + 1));
  for (auto& b : blocks) b.reserve(static_cast<std::size_t>(kBlockRecords) * length);
  for (int i = 0; i < r.Rows(); ++i) {
    // Records are there from 1 to the file's count without a gap; a gap is a damaged file.
    if (r.Length(i, 0) != 8 || BigEndian64(r.Value(i, 0)) != first + i ||
        static_cast<std::size_t>(r.Length(i, 1)) != length) {
      DropCache();
      kept_.erase(name);
      throw DamagedFile(name + ": record " + std::to_string(first + i) +
                        " is missing or of the wrong length in the database");
    }
    std::vector<std::uint8_t>& bytes = blocks[static_cast<std::size_t>(i / kBlockRecords)];
    bytes.insert(bytes.end(), r.Value(i, 1), r.Value(i, 1) + length);
  }
  return blocks;
}

void DatabaseShop::ReadAt(const std::string& name, std::size_t length, std::uint64_t offset,
                          std::span<std::uint8_t> out) {
  OpenPendingRead();
  const auto now = std::chrono::steady_clock::now();
  const bool held = in_transaction_ || reading_;
  Kept* kept = held ? &KeptOf(name) : nullptr;
  const auto last_record = static_cast<std::int64_t>((offset + out.size() - 1) / length);
  std::uint64_t at = offset;
  std::size_t done = 0;
  while (done < out.size()) {
    const auto record = static_cast<std::int64_t>(at / length);  // from 0
    const std::int64_t block = record / kBlockRecords;
    const std::vector<std::uint8_t>* bytes = nullptr;
    if (kept != nullptr) {
      // In a transaction (an operation's or a page's): what this till keeps of the file at the
      // mark that transaction reads, or fetched now.
      auto it = kept->blocks.find(block);
      if (it == kept->blocks.end()) {
        // This block and every later one the read needs, in one statement (a whole file read
        // at once is one request, not one per block).
        const std::int64_t last_block = std::max(block, last_record / kBlockRecords);
        std::optional<std::int64_t> count;
        auto fetched = Fetch(name, length, block, last_block, count);
        if (count && !kept->count) kept->count = count;
        for (std::int64_t b = block; b <= last_block; ++b)
          kept->blocks[b] = std::move(fetched[static_cast<std::size_t>(b - block)]);
        it = kept->blocks.find(block);
      }
      bytes = &it->second;
    } else {
      // Outside a transaction a block serves a scan only: reads that go on forward through one
      // file within a few milliseconds; any other read asks the server again. (A block this
      // read fetched itself serves it whatever came before.)
      auto it = blocks_.find({name, block});
      if (it != blocks_.end() && it->second.fetched != now &&
          (now - it->second.fetched > kFreshOutside || name != scan_file_ || at < scan_next_)) {
        blocks_.erase(it);
        it = blocks_.end();
      }
      if (it == blocks_.end()) {
        const std::int64_t last_block = std::max(block, last_record / kBlockRecords);
        std::optional<std::int64_t> count;
        auto fetched = Fetch(name, length, block, last_block, count);
        for (std::int64_t b = block; b <= last_block; ++b)
          blocks_[{name, b}] = Block{std::move(fetched[static_cast<std::size_t>(b - block)]), now};
        it = blocks_.find({name, block});
      }
      bytes = &it->second.bytes;
    }
    const std::uint64_t block_start = static_cast<std::uint64_t>(block * kBlockRecords) * length;
    const std::uint64_t in_block = at - block_start;
    if (in_block >= bytes->size())
      throw DiskError("cannot read " + name + ": the file ends too early");
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(out.size() - done, bytes->size() - in_block));
    std::memcpy(out.data() + done, bytes->data() + in_block, take);
    done += take;
    at += take;
  }
  scan_file_ = name;
  scan_next_ = at;
}

void DatabaseShop::WriteRecords(const std::string& name, std::size_t length, std::int64_t first,
                                std::span<const std::uint8_t> bytes) {
  const std::int64_t count = static_cast<std::int64_t>(bytes.size() / length);
  if (count == 0) return;
  // Written in the transaction itself: what is kept of the file is no committed state from here
  // on (its count, known, stays known).
  Kept& kept = Dirty(name);
  Run("write",
      "INSERT INTO shelfward.records (file, n, bytes) SELECT $1, $2::bigint + i, "
      "substring($3::bytea FROM i * $4::integer + 1 FOR $4::integer) "
      "FROM generate_series(0, $5::integer - 1) AS i "
      "ON CONFLICT (file, n) DO UPDATE SET bytes = EXCLUDED.bytes",
      {{name}, {std::to_string(first)}, {bytes}, {std::to_string(length)}, {std::to_string(count)}},
      false);
  // A file that grew (an editor's own file) counts its new records; a write inside the count
  // known in the transaction needs no statement for it.
  const std::int64_t last = first + count - 1;
  if (kept.count && last <= *kept.count) return;
  Run("grow", "UPDATE shelfward.files SET records = $2 WHERE name = $1 AND records < $2::bigint",
      {{name}, {std::to_string(last)}}, false);
  if (kept.count) kept.count = last;
}

void DatabaseShop::WriteOutside(const std::string& name, std::size_t length, std::uint64_t offset,
                                std::span<const std::uint8_t> in) {
  if (offset % length != 0 || in.size() % length != 0)
    throw DiskError(name + ": a write that is no whole record");
  const bool own = !in_transaction_;
  if (own) Begin();
  try {
    WriteRecords(name, length, static_cast<std::int64_t>(offset / length) + 1, in);
    if (own) Commit({}, {}, true);
  } catch (...) {
    if (own) Rollback();
    throw;
  }
}

void DatabaseShop::Truncate(const std::string& name, std::size_t length, std::uint64_t size) {
  const std::string keep = std::to_string(size / length);
  const bool own = !in_transaction_;
  if (own) Begin();
  try {
    Run("cut_records", "DELETE FROM shelfward.records WHERE file = $1 AND n > $2::bigint",
        {{name}, {keep}}, false);
    Run("cut_file", "UPDATE shelfward.files SET records = $2::bigint WHERE name = $1",
        {{name}, {keep}}, false);
    Dirty(name).count = static_cast<std::int64_t>(size / length);
    if (own) Commit({}, {}, true);
  } catch (...) {
    if (own) Rollback();
    throw;
  }
}

std::size_t DatabaseShop::LengthOf(std::string_view name) {
  if (auto it = lengths_.find(name); it != lengths_.end()) return it->second;
  Result r = Run("open", "SELECT record_length FROM shelfward.files WHERE name = $1",
                 {{std::string(name)}}, false);
  if (r.Rows() == 0) throw FileNotFound(std::string(name));
  const std::size_t length = std::stoull(r.Text(0, 0));
  lengths_.emplace(std::string(name), length);
  return length;
}

// --- Settings and whole files ---------------------------------------------------------------

bool DatabaseShop::Exists(std::string_view name) {
  Result r = Run("exists",
                 "SELECT EXISTS (SELECT FROM shelfward.files WHERE name = $1) OR "
                 "EXISTS (SELECT FROM shelfward.settings WHERE name = $1)",
                 {{std::string(name)}}, false);
  return r.Text(0, 0) == "t";
}

std::optional<std::string> DatabaseShop::ReadSetting(std::string_view name) {
  Result r = Run("setting", "SELECT content FROM shelfward.settings WHERE name = $1",
                 {{std::string(name)}}, true);
  if (r.Rows() == 0) return std::nullopt;
  return std::string(r.Value(0, 0), static_cast<std::size_t>(r.Length(0, 0)));
}

void DatabaseShop::ReplaceSetting(std::string_view name, std::string_view content) {
  const bool own = !in_transaction_;
  if (own) Begin();
  try {
    Commit({}, {{name, content}}, true);
  } catch (...) {
    if (own) Rollback();
    throw;
  }
}

bool DatabaseShop::CreateWhole(std::string_view name, std::span<const std::uint8_t> bytes,
                               bool replace) {
  const std::string file(name);
  const std::size_t length = InstalledLength(name);
  if (length != 0 && bytes.size() % length != 0)
    throw DiskError(file + ": " + std::to_string(bytes.size()) +
                    " bytes are no whole number of records");
  const bool own = !in_transaction_;
  if (own) Begin();
  try {
    if (Exists(name)) {
      if (!replace) {
        if (own) Rollback();
        return false;
      }
      Remove(name);
    }
    if (length == 0) {
      Run("put_setting",
          "INSERT INTO shelfward.settings (name, content) VALUES ($1, $2) "
          "ON CONFLICT (name) DO UPDATE SET content = EXCLUDED.content",
          {{file}, {bytes}}, false);
    } else {
      Run("create",
          "INSERT INTO shelfward.files (name, record_length, records) VALUES ($1, $2, 0) "
          "ON CONFLICT (name) DO NOTHING",
          {{file}, {std::to_string(length)}}, false);
      // In pieces of a few megabytes: one statement's parameter stays small.
      const std::size_t piece = length * 32768;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        WriteRecords(file, length, static_cast<std::int64_t>(at / length) + 1,
                     bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    if (own) Commit({}, {}, true);
  } catch (...) {
    if (own) Rollback();
    throw;
  }
  return true;
}

void DatabaseShop::Remove(std::string_view name) {
  const std::string file(name);
  const bool own = !in_transaction_;
  if (own) Begin();
  try {
    Dirty(file).count.reset();
    Run("remove_records", "DELETE FROM shelfward.records WHERE file = $1", {{file}}, false);
    Run("remove_file", "DELETE FROM shelfward.files WHERE name = $1", {{file}}, false);
    Run("remove_setting", "DELETE FROM shelfward.settings WHERE name = $1", {{file}}, false);
    lengths_.erase(file);
    if (own) Commit({}, {}, true);
  } catch (...) {
    if (own) Rollback();
    throw;
  }
}

// --- Transactions and change marks -------------------------------------------------------

void DatabaseShop::CheckMarks() {
  if (marks_ != MarksTable::Unknown) return;
  Result r = Run("marks_there",
                 "SELECT to_regclass('shelfward.marks') IS NOT NULL, "
                 "to_regclass('shelfward.files') IS NOT NULL",
                 {}, false);
  if (r.Text(0, 0) == "t") {
    marks_ = MarksTable::There;
    return;
  }
  if (r.Text(0, 1) != "t") return;  // no shop yet: asked again once there is one
  // A shop made before records files had marks: the table is added (under the writers' lock,
  // so two tills adding it at once do not collide); its rows start at 0, as a mark missing
  // reads. Where the database refuses (a role that may not create tables), nothing is kept
  // across operations by this till.
  in_transaction_ = true;
  try {
    Simple("BEGIN");
    Simple(kShopLock);
    Simple(std::string(kMarksTable).c_str());
    Simple("COMMIT");
    in_transaction_ = false;
    marks_ = MarksTable::There;
  } catch (const DiskError&) {
    in_transaction_ = false;
    const bool lost = conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK;
    if (!lost) PQclear(PQexec(conn_, "ROLLBACK"));
    if (lost) throw;
    marks_ = MarksTable::Refused;
  }
}

void DatabaseShop::BeginWithMarks(const char* begin) {
  const bool marked = marks_ == MarksTable::There;
  const std::string sql =
      marked ? std::string(begin) + "; SELECT name, mark FROM shelfward.marks" : std::string(begin);
  Hook(sql);
  Result r(PQexec(conn_, sql.c_str()));
  if (!r.Ok()) Fail("the database refused a request", r.Error());
  seen_.clear();
  if (marked)
    for (int i = 0; i < r.Rows(); ++i) seen_[r.Text(i, 0)] = std::stoull(r.Text(i, 1));
  // What was kept at another mark than the one read now is gone: another till wrote the file.
  for (auto it = kept_.begin(); it != kept_.end();)
    it = it->second.mark && it->second.mark == MarkOf(it->first) ? std::next(it) : kept_.erase(it);
}

std::optional<std::uint64_t> DatabaseShop::MarkOf(std::string_view name) const {
  if (marks_ != MarksTable::There || !(in_transaction_ || reading_)) return std::nullopt;
  const auto it = seen_.find(name);
  return (connection_ << kConnectionShift) + (it == seen_.end() ? 0 : it->second);
}

std::optional<std::uint64_t> DatabaseShop::ChangeMark(std::string_view name) {
  OpenPendingRead();
  return MarkOf(name);
}

DatabaseShop::Kept& DatabaseShop::KeptOf(const std::string& name) {
  auto [it, made] = kept_.try_emplace(name);
  if (made && written_.count(name) == 0) it->second.mark = MarkOf(name);
  return it->second;
}

DatabaseShop::Kept& DatabaseShop::Dirty(const std::string& name) {
  Kept& kept = kept_[name];
  kept.mark.reset();
  kept.blocks.clear();
  written_.insert(name);
  return kept;
}

void DatabaseShop::EndKept(bool committed) noexcept {
  std::size_t bytes = 0;
  for (auto it = kept_.begin(); it != kept_.end();) {
    // What the transaction itself wrote, and what was read without a mark, is this
    // transaction's only.
    if (!it->second.mark || (!committed && written_.count(it->first) != 0)) {
      it = kept_.erase(it);
      continue;
    }
    for (const auto& [b, block] : it->second.blocks) bytes += block.size();
    ++it;
  }
  written_.clear();
  if (bytes > kMostKeptBytes) kept_.clear();
}

void DatabaseShop::Begin() {
  if (in_transaction_) throw DiskError("an operation began inside another one");
  StopRead();  // a page read around it: the reads after the operation see a new state
  EnsureConnected();
  blocks_.clear();
  try {
    CheckMarks();
    in_transaction_ = true;
    BeginWithMarks(kBeginLocked);
  } catch (...) {
    Rollback();
    throw;
  }
}

namespace {

// A commit's records ($1 files, $2 record numbers, $4 offsets and $5 lengths in $3, the bytes)
// and the counts of the files that grew ($6 files, $7 counts), in one statement; with
// kRaiseMarks, the marks of the files $8 go up by one in it too.
constexpr const char* kWriteRecordsAndCounts =
    "WITH w AS (INSERT INTO shelfward.records (file, n, bytes) "
    "SELECT u.f, u.n, substring($3::bytea FROM u.o FOR u.l) "
    "FROM unnest($1::text[], $2::bigint[], $4::integer[], $5::integer[]) AS u(f, n, o, l) "
    "ON CONFLICT (file, n) DO UPDATE SET bytes = EXCLUDED.bytes), "
    "g AS (UPDATE shelfward.files AS f SET records = u.l "
    "FROM unnest($6::text[], $7::bigint[]) AS u(f, l) "
    "WHERE f.name = u.f AND f.records < u.l)";
constexpr const char* kRaiseMarks =
    ", m AS (INSERT INTO shelfward.marks (name, mark) SELECT unnest($8::text[]), 1 "
    "ON CONFLICT (name) DO UPDATE SET mark = shelfward.marks.mark + 1) SELECT";

// A text[] literal of `names`, each quoted.
std::string TextArray(const std::vector<std::string_view>& names) {
  std::string a = "{";
  for (std::string_view n : names) {
    if (a.size() > 1) a += ',';
    a += '"';
    for (char c : n) {
      if (c == '"' || c == '\\') a += '\\';
      a += c;
    }
    a += '"';
  }
  return a + "}";
}

template <typename T>
std::string NumberArray(const std::vector<T>& numbers) {
  std::string a = "{";
  for (T n : numbers) {
    if (a.size() > 1) a += ',';
    a += std::to_string(n);
  }
  return a + "}";
}

}  // namespace

void DatabaseShop::Commit(const std::vector<HeldWrite>& writes,
                          const std::vector<HeldSetting>& settings, bool flush_now) {
  if (!in_transaction_) throw DiskError("an operation committed without its transaction");
  // Every record the operation holds, once (a later write of a record wins), in file and record
  // order.
  struct Record {
    std::size_t length;
    const std::uint8_t* bytes;
  };
  std::map<std::pair<std::string_view, std::int64_t>, Record> records;
  std::map<std::string_view, std::int64_t> last;  // the last record written of each file
  for (const HeldWrite& w : writes) {
    const std::size_t length = LengthOf(w.name);
    if (w.offset % length != 0 || w.bytes.size() % length != 0)
      throw DiskError(std::string(w.name) + ": a write that is no whole record");
    const auto first = static_cast<std::int64_t>(w.offset / length) + 1;
    const auto count = static_cast<std::int64_t>(w.bytes.size() / length);
    for (std::int64_t i = 0; i < count; ++i)
      records[{w.name, first + i}] = {length,
                                      w.bytes.data() + i * static_cast<std::int64_t>(length)};
    if (count > 0) {
      std::int64_t& l = last[w.name];
      l = std::max(l, first + count - 1);
    }
  }
  // The files whose marks go up: those written now and those written in the transaction before.
  std::set<std::string_view> marked(written_.begin(), written_.end());
  for (const auto& [name, l] : last) marked.insert(name);
  // The files that grow past the count known in the transaction (or whose count is not known).
  std::vector<std::string_view> grown;
  std::vector<std::int64_t> grown_to;
  for (const auto& [name, l] : last) {
    const auto k = kept_.find(name);
    if (k != kept_.end() && k->second.count && l <= *k->second.count) continue;
    grown.push_back(name);
    grown_to.push_back(l);
  }

  // Everything goes to the server together, in a pipeline, the COMMIT with it: one wait for the
  // answers. The records, the counts of the files that grew and the files' marks are one
  // statement (in pieces when large); a failure anywhere skips the rest and the COMMIT, so none
  // of it is made.
  StartPipeline();
  try {
    auto it = records.begin();
    bool first_piece = true;
    while (first_piece || it != records.end()) {
      std::vector<std::string_view> names;
      std::vector<std::int64_t> numbers;
      std::vector<std::size_t> offsets, lengths;
      std::vector<std::uint8_t> bytes;
      for (; it != records.end() && bytes.size() < kMostStatementBytes; ++it) {
        names.push_back(it->first.first);
        numbers.push_back(it->first.second);
        offsets.push_back(bytes.size() + 1);
        lengths.push_back(it->second.length);
        bytes.insert(bytes.end(), it->second.bytes, it->second.bytes + it->second.length);
      }
      const bool last_piece = it == records.end();
      // The counts and the marks go with the last piece.
      std::vector<std::string_view> marks;
      if (last_piece && marks_ == MarksTable::There) marks.assign(marked.begin(), marked.end());
      if (!names.empty() || (last_piece && (!grown.empty() || !marks.empty()))) {
        std::vector<Param> params = {
            {TextArray(names)},
            {NumberArray(numbers)},
            {std::span<const std::uint8_t>(bytes)},
            {NumberArray(offsets)},
            {NumberArray(lengths)},
            {TextArray(last_piece ? grown : std::vector<std::string_view>{})},
            {NumberArray(last_piece ? grown_to : std::vector<std::int64_t>{})}};
        if (marks_ == MarksTable::There) params.push_back({TextArray(marks)});
        static const std::string kMarked = std::string(kWriteRecordsAndCounts) + kRaiseMarks;
        static const std::string kUnmarked = std::string(kWriteRecordsAndCounts) + " SELECT";
        if (marks_ == MarksTable::There) {
          Run("write_marked", kMarked.c_str(), params, false);
        } else {
          Run("write_unmarked", kUnmarked.c_str(), params, false);
        }
      }
      first_piece = false;
    }
    for (const HeldSetting& s : settings)
      Run("put_setting",
          "INSERT INTO shelfward.settings (name, content) VALUES ($1, $2) "
          "ON CONFLICT (name) DO UPDATE SET content = EXCLUDED.content",
          {{std::string(s.name)},
           {std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.content.data()),
                                          s.content.size())}},
          false);
    // Not flushed now: the server's log reaches the disk with the next commit that is, in
    // order, so this one is never kept without what came before it.
    if (!flush_now && (!records.empty() || !marked.empty() || !settings.empty()))
      Send("SET LOCAL synchronous_commit TO OFF");
    Send("COMMIT");
    SyncPipeline();
  } catch (...) {
    EndPipeline();
    throw;
  }
  EndPipeline();
  in_transaction_ = false;
  blocks_.clear();
  // What this till keeps of a file it wrote is the state after its commit, at the next mark:
  // its writes are put into it. One that grew past what is kept is read again.
  for (const auto& [name, l] : last) {
    const auto k = kept_.find(name);
    if (k == kept_.end() || !k->second.mark) continue;
    if (!k->second.count || l > *k->second.count) {
      kept_.erase(k);
      continue;
    }
    ++*k->second.mark;
  }
  for (const auto& [at, r] : records) {
    const auto k = kept_.find(at.first);
    if (k == kept_.end() || !k->second.mark) continue;
    const std::int64_t record = at.second - 1;  // from 0
    const auto b = k->second.blocks.find(record / kBlockRecords);
    if (b == k->second.blocks.end()) continue;
    const std::size_t in_block = static_cast<std::size_t>(record % kBlockRecords) * r.length;
    if (in_block + r.length <= b->second.size()) {
      std::memcpy(b->second.data() + in_block, r.bytes, r.length);
    } else {
      k->second.blocks.erase(b);  // not there to write over: read again when needed
    }
  }
  EndKept(/*committed=*/true);
  if (read_depth_ > 0) StartRead();
}

void DatabaseShop::Send(const char* sql) {
  Hook(sql);
  if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
    Fail("the operation was not made");
  ++pipelined_;
}

void DatabaseShop::StartRead() {
  blocks_.clear();
  read_pending_ = true;
}

void DatabaseShop::OpenPendingRead() {
  if (!read_pending_ || in_transaction_) return;
  // The page's transaction opens with its first read, which takes the snapshot: the state is
  // the latest one when the page begins to read, not when the page was begun.
  read_pending_ = false;
  EnsureConnected();
  CheckMarks();
  reading_ = true;
  try {
    BeginWithMarks("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  } catch (...) {
    reading_ = false;
    EndKept(/*committed=*/false);
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    throw;
  }
}

void DatabaseShop::StopRead() noexcept {
  read_pending_ = false;
  if (!reading_) return;
  reading_ = false;
  blocks_.clear();
  EndKept(/*committed=*/false);
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "COMMIT"));
}

void DatabaseShop::BeginRead() {
  if (read_depth_++ > 0 || in_transaction_) return;
  StartRead();
}

void DatabaseShop::EndRead() noexcept {
  if (read_depth_ == 0 || --read_depth_ > 0) return;
  StopRead();
}

void DatabaseShop::Rollback() noexcept {
  blocks_.clear();
  if (!in_transaction_) return;
  in_transaction_ = false;
  EndKept(/*committed=*/false);
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
  if (read_depth_ > 0) StartRead();
}

// --- Till folders ---------------------------------------------------------------------------

std::optional<std::string> DatabaseOfFolder(const std::filesystem::path& folder) {
  const DataDir dir(folder);
  if (!dir.Exists(kDatabaseSettingsName)) return std::nullopt;
  const std::vector<std::string> lines = dir.ReadLines(kDatabaseSettingsName);
  return lines.empty() ? std::string() : lines.front();
}

DataDir OpenShopFolder(const std::filesystem::path& folder) {
  DataDir dir(folder);
  const std::optional<std::string> conninfo = DatabaseOfFolder(folder);
  if (!conninfo) return dir;
  auto shop = std::make_shared<DatabaseShop>(*conninfo);
  if (!shop->HoldsShop())
    throw DiskError("the database named in " + std::string(kDatabaseSettingsName) +
                    " holds no complete shop; run setup --database there");
  dir.SetBackend(std::move(shop));
  return dir;
}

}  // namespace shelfward
