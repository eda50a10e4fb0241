// The company-record editor `firmcard`: shows the shop's name and address from COMPANY.DAT,
// lets the user retype any field and writes the record back once it is confirmed.
#pragma once

#include "company/company_record.h"
#include "console/console.h"
#include "store/files.h"

namespace shelfward {

// Opens COMPANY.DAT, creating it empty when missing (record 1 may then be written).
RecordFile OpenCompanyFile(const DataDir& dir);
// Record 1; a file without it reads as the empty company record.
CompanyRecord ReadCompany(const RecordFile& file);

// Writes the company record (record 1) in one operation.
void WriteCompany(const DataDir& dir, RecordFile& file, const CompanyRecord& record);

// The whole program: the screen, the question, the edit loop; returns when the user confirms.
void RunFirmcard(Console& con, const Installation& inst);

}  // namespace shelfward
