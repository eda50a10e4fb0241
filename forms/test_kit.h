// The test kit every side's tests (and their fixture programs) build on, header only: the
// store's (store/testing/test_kit.h: capacities, a test installation), the console's
// (console/script_console.h: a script console, screen rows against literal rows), and
//
//   DialogueBench<B>      both: what a screen test of one dialogue needs
//
//   testing::DialogueBench<> t(SmallCapacities());
//   EXPECT_TRUE(t.Run([&](Console& con) { RunFirmcard(con, t.inst); }, "Y{ENTER}"));
//   EXPECT_EQ(RowsThatDiffer(t.con.screen(), 5, {"Company Record Data Editor"}), "");
#pragma once

#include "console/script_console.h"
#include "store/testing/test_kit.h"

namespace shelfward::testing {

template <class Backend = ScriptBackend>
struct DialogueBench : TestInstallation, ScriptConsole<Backend> {
  using TestInstallation::TestInstallation;
};

}  // namespace shelfward::testing
