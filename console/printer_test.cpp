#include "console/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

using namespace std::chrono_literals;

PrinterSetting Path(std::string path) {
  return {PrinterSetting::Kind::File, std::move(path), false};
}
PrinterSetting Command(std::string command) {
  return {PrinterSetting::Kind::Command, std::move(command), false};
}

// A printout of `size` bytes, lines ended by CR LF, that tells where it was cut.
std::string Printout(std::size_t size, char mark) {
  std::string s;
  for (std::size_t n = 0; s.size() < size; ++n) s += mark + std::to_string(n) + "\r\n";
  s.resize(size);
  return s;
}

// A spooler on a named pipe: opens it for reading, takes one job until the writer closes it,
// and again, `jobs` times (what `while true; do cat pipe > job.$n; done` does).
class Spooler {
 public:
  Spooler(std::filesystem::path pipe, int jobs) {
    thread_ = std::thread([this, pipe, jobs] {
      for (int j = 0; j < jobs; ++j) {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        if (fd < 0) return;
        std::string job;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;)
          if (n > 0) job.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
      }
    });
  }
  // Waits until `n` jobs are done (a clerk's pace: the spooler is back at the pipe before the
  // next printout, as it is at the counter).
  void WaitForJobs(std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() >= n) return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  std::vector<std::string> Jobs() {
    thread_.join();
    return jobs_;
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;
};

// Sends a printout, trying again while the spooler is between two jobs (no reader for a
// moment: the printer is not ready, as a clerk would be told).
PrintResult SendWhenReady(const PrinterSetting& p, const TempFolder& tmp, std::string_view bytes) {
  for (int tries = 0;; ++tries) {
    PrintResult r = SendPrintout(p, tmp.path(), bytes);
    if (r.printed || r.partly || tries == 500) return r;
    std::this_thread::sleep_for(10ms);
  }
}

TEST(PrinterSetting, FromTheVariable) {
  struct Case {
    const char* value;
    PrinterSetting::Kind kind;
    const char* target;
    bool create;
  } cases[] = {
      {nullptr, PrinterSetting::Kind::File, "LPT1", true},
      {"", PrinterSetting::Kind::File, "LPT1", true},
      {"  ", PrinterSetting::Kind::File, "LPT1", true},
      {"/dev/usb/lp0", PrinterSetting::Kind::File, "/dev/usb/lp0", false},
      {"spool/pipe", PrinterSetting::Kind::File, "spool/pipe", false},
      {"|lp -d counter", PrinterSetting::Kind::Command, "lp -d counter", false},
      {" | lp -d 'back room' ", PrinterSetting::Kind::Command, "lp -d 'back room'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const PrinterSetting s = ParsePrinterSetting(c.value);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.create, c.create);
  }
}

TEST(PrinterFile, TheDefaultLpt1IsMadeAndAppendedToAGivenPathMustExist) {
  TempFolder tmp;
  EXPECT_TRUE(SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), "ONE\r\n").printed);
  EXPECT_TRUE(SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), "TWO\f").printed);
  EXPECT_EQ(tmp.Read("LPT1"), "ONE\r\nTWO\f");

  const PrintResult missing = SendPrintout(Path("NOPRINTER"), tmp.path(), "X");
  EXPECT_FALSE(missing.printed);
  EXPECT_FALSE(std::filesystem::exists(tmp / "NOPRINTER")) << "a device is never made up";
  EXPECT_NE(missing.reason.find("NOPRINTER"), std::string::npos) << missing.reason;
}

TEST(PrinterFile, AnLpt1ThatCannotBeOpenedIsNotReady) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp / "LPT1");  // unwritable, whoever runs the test
  const PrintResult r = SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), "X\r\n");
  EXPECT_FALSE(r.printed);
  EXPECT_FALSE(r.partly);
  EXPECT_NE(r.reason.find("LPT1"), std::string::npos) << r.reason;
}

TEST(PrinterPipe, NobodyReadingIsNotReadyAtOnce) {
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "LPT1").c_str(), 0600), 0);
  // Opened without blocking: with no reader the open fails at once instead of waiting for one.
  const PrintResult r = SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), "INVOICE\r\n");
  EXPECT_FALSE(r.printed);
  EXPECT_FALSE(r.partly);
  EXPECT_NE(r.reason.find("nothing is reading"), std::string::npos) << r.reason;
}

TEST(PrinterPipe, EachPrintoutIsOneJobWithAllItsBytes) {
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "LPT1").c_str(), 0600), 0);
  // The middle one is many times what a pipe holds: the spooler takes it while it is written.
  const std::vector<std::string> printouts = {Printout(1366, 'a'), Printout(3 << 20, 'b'),
                                              Printout(200, 'c')};
  Spooler spooler(tmp / "LPT1", 3);
  for (std::size_t i = 0; i < printouts.size(); ++i) {
    const PrintResult r = SendWhenReady(ParsePrinterSetting(nullptr), tmp, printouts[i]);
    ASSERT_TRUE(r.printed) << r.reason;
    spooler.WaitForJobs(i + 1);
  }
  const std::vector<std::string> jobs = spooler.Jobs();
  ASSERT_EQ(jobs.size(), printouts.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(jobs[i] == printouts[i]) << "job " << i;
}

TEST(PrinterPipe, AReaderThatGoesAwayIsNotReadyAndNoSignalEndsTheProgram) {
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "LPT1").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open((tmp / "LPT1").c_str(), O_RDONLY);
    char buf[100];
    (void)!::read(fd, buf, sizeof buf);
    ::close(fd);
  });
  PrintResult r;
  for (int tries = 0; tries < 500; ++tries) {
    r = SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), Printout(4 << 20, 'x'));
    if (r.partly || r.printed) break;
    std::this_thread::sleep_for(10ms);
  }
  reader.join();
  EXPECT_FALSE(r.printed);
  EXPECT_TRUE(r.partly);
  EXPECT_NE(r.reason.find("broken pipe"), std::string::npos) << r.reason;
}

TEST(PrinterPipe, AReaderThatTakesNothingMoreIsGivenUpAfterTheStall) {
  TempFolder tmp;
  ASSERT_EQ(::mkfifo((tmp / "LPT1").c_str(), 0600), 0);
  const int reader = ::open((tmp / "LPT1").c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ASSERT_GE(reader, 0);
  const PrintResult r =
      SendPrintout(ParsePrinterSetting(nullptr), tmp.path(), Printout(4 << 20, 'x'), 200);
  ::close(reader);
  EXPECT_FALSE(r.printed);
  EXPECT_TRUE(r.partly);
}

TEST(PrinterCommand, RunsOncePerPrintoutWithThePrintoutOnItsInput) {
  TempFolder tmp;
  const std::string out = (tmp / "printed").string(), runs = (tmp / "runs").string();
  const PrinterSetting p = Command("cat >> '" + out + "' && echo run >> '" + runs + "'");
  const std::string big = Printout(1 << 20, 'b');
  EXPECT_TRUE(SendPrintout(p, tmp.path(), "INVOICE\r\n\f").printed);
  EXPECT_TRUE(SendPrintout(p, tmp.path(), big).printed);
  EXPECT_TRUE(tmp.Read("printed") == "INVOICE\r\n\f" + big);
  EXPECT_EQ(tmp.Read("runs"), "run\nrun\n");
}

TEST(PrinterCommand, FailuresAreAPrinterThatIsNotReady) {
  struct Case {
    const char* command;
    std::size_t size;
    const char* reason;
  } cases[] = {
      {"false", 10, "ended with status 1"},
      {"echo out of paper >&2; exit 3", 10, "ended with status 3: out of paper"},
      {"no-such-printer-command-here", 10, "ended with status 127"},
      // Ends well without taking it all: the printout is not thrown away unsaid.
      {"true", 4 << 20, "did not take the whole printout"},
      {"kill -TERM $$", 10, "stopped by signal 15"},
      {"  ", 10, "empty"},
  };
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const PrintResult r = SendPrintout(Command(c.command), tmp.path(), Printout(c.size, 'x'));
    EXPECT_FALSE(r.printed);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
  }
}

}  // namespace
}  // namespace shelfward
