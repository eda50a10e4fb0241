// All-or-nothing writing operations.
//
// Every operation that writes record files (a customer add with its indexes, a stock change with
// its lots, the close of a sale) runs inside one OperationScope:
//
//   RecordFile& a = ...; RecordFile& b = ...;   // every file the operation writes, opened first
//   OperationScope op(inst.dir, {&a, &b});
//   a.Put(...); b.Put(...);                      // the old bytes of each record are kept first
//   op.ReplaceSettingLine("INVOICE.INI", "17");  // a settings file replaced inside the operation
//   op.Commit();                                 // the files are flushed; the operation is done
//
// A scope that ends without Commit (an exception on the way out) puts back the old bytes of
// every record written and every settings file replaced, so the files are exactly as before.
//
// Scopes nest: a scope opened while another one of the same data folder is open joins it (its
// files are added to the outer scope, its Commit does nothing); only the outermost Commit ends
// the operation, and a failure anywhere rolls back the whole of it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/files.h"

namespace shelfward {

class OperationScope {
 public:
  OperationScope(const DataDir& dir, std::initializer_list<RecordFile*> files);
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  // Not committed: rolls back (an outer scope's rollback covers a joined one).
  ~OperationScope();

  // Adds a file opened after the scope began (before its first write).
  void Attach(RecordFile& file);
  // Replaces a settings file by one CR LF line as DataDir::ReplaceSettingLine does; the old
  // content (or its absence) is kept so a rollback restores it.
  void ReplaceSettingLine(std::string_view name, std::string_view line);
  // Flushes every file written and ends the operation. A failure to flush throws and rolls back.
  void Commit();

  // Called by RecordFile::Write before record `n` of `file` changes.
  void BeforeWrite(RecordFile& file, std::int64_t n);

 private:
  void RollBack() noexcept;
  void Detach() noexcept;

  const DataDir& dir_;
  OperationScope* outer_ = nullptr;  // the scope this one joined, or none
  bool done_ = false;
  std::vector<RecordFile*> files_;
  // Old bytes of each record written, keyed by file and record number (first write only).
  std::map<std::pair<RecordFile*, std::int64_t>, std::vector<std::uint8_t>> saved_;
  std::vector<std::pair<RecordFile*, std::int64_t>> order_;
  // Settings files replaced: name and old content (nullopt-like: `existed` false).
  struct SavedSetting {
    std::string name;
    bool existed;
    std::string content;
  };
  std::vector<SavedSetting> settings_;
};

}  // namespace shelfward
