/*
 * Shows the company record, kept as record 1 of its file, and lets the user retype it until it is
 * declared correct. RunFirmcard reads the record into memory, and the form calls show and edit
 * that copy through the table of fields. WriteCompany runs only after a yes that follows an edit,
 * so the stored record stays as it was until then.
 */
#include "company/firmcard.h"

#include "forms/dialogue.h"
#include "store/operation.h"

namespace shelfward {
namespace {

constexpr FormField<CompanyRecord> kFields[] = {
    {8, "COMPANY NAME: ", 15, &CompanyRecord::CompanyName, &CompanyRecord::SetCompanyName},
    {9, "STREET ADDRESS: ", 19, &CompanyRecord::CompanyStreet, &CompanyRecord::SetCompanyStreet},
    {10, "CITY: ", 7, &CompanyRecord::CompanyCity, &CompanyRecord::SetCompanyCity},
    {11, "STATE: ", 8, &CompanyRecord::CompanyState, &CompanyRecord::SetCompanyState},
    {12, "ZIP CODE: ", 13, &CompanyRecord::CompanyZip, &CompanyRecord::SetCompanyZip},
    {13, "TELEPHONE: ", 16, &CompanyRecord::CompanyPhone, &CompanyRecord::SetCompanyPhone},
};

bool AllCorrect(Console& con) {
  con.MoveCursor(15, 1);
  return AskYesNo(con, "ARE ALL THE ABOVE CORRECT? Y OR N", true, YesNo::No);
}

}  // namespace

RecordFile OpenCompanyFile(const DataDir& dir) {
  return dir.OpenOrCreateRecords(kCompanyFileName, CompanyRecord::kLength, /*may_grow=*/true);
}

CompanyRecord ReadCompany(const RecordFile& file) {
  if (file.Count() < 1) return CompanyRecord::Empty();
  return file.Get<CompanyRecord>(1);
}

void WriteCompany(const DataDir& dir, RecordFile& file, const CompanyRecord& record) {
  OperationScope op(dir, {&file});
  file.Put(1, record);
  op.Commit();
}

void RunFirmcard(Console& con, const Installation& inst) {
  RecordFile file = OpenCompanyFile(inst.dir);
  con.ClearScreen();
  con.ShowAt(5, 25, "Company Record Data Editor");
  CompanyRecord record = ReadCompany(file);
  ShowForm<CompanyRecord>(con, kFields, record);
  if (AllCorrect(con)) return;  // nothing changed, nothing written

  // The same record goes into each pass, so after a no the user continues from the values just
  // typed, not from those in the file.
  do EditForm<CompanyRecord>(con, kFields, record, FieldInput::PlainLine);
  while (!AllCorrect(con));
  WriteCompany(inst.dir, file, record);
}

}  // namespace shelfward
