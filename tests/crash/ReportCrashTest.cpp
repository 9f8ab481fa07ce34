// A station that reports its jobs, killed (SIGKILL) again and again while jobs run and
// reports go out, and started again after each kill. Where it dies is chosen from a seed
// (printed, and taken from QUENDRIX_CRASH_SEED when set): at a counted call it makes to the
// record, a job's or the report sender's, or just after the receiver took a report the
// station has not heard back about. Before a start the device left on the bus stays or a
// blank one replaces it. Once the last start has settled, the receiver holds every finished
// write job of the record once, in job order, and none that the record does not hold, and
// the outbox holds nothing pending. A repeat (a report taken and sent again after a kill) is
// allowed: the receiver drops it by its key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "bus/BusStore.h"
#include "crash/CrashStation.h"
#include "record/ProductionRecord.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

constexpr int kKills = 8;
// Passed jobs the record holds when the last start ends.
constexpr int kPassed = 20;
// Values for the passed jobs and for those the kills leave interrupted.
constexpr int32_t kRangeSize = 80;
// A kill by record call falls among the first 80 calls of a start, the first few jobs; one
// after a report the receiver took, on one of the first three this start sends.
constexpr int kMostCalls = 80;
constexpr int kMostReports = 3;

unsigned Seed() {
  if (const char* given = std::getenv("QUENDRIX_CRASH_SEED"))
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

struct Kill {
  enum class At { RecordCall, ReportTaken } Where = At::RecordCall;
  int Count = 0;                // the record call counted from 0, or the report taken counted from 1
  bool DeviceReplaced = false;  // before the next start the device on the bus goes and a blank one comes
};

Kill ChooseKill(std::mt19937& random) {
  Kill kill;
  const bool byCall = std::uniform_int_distribution<int>(0, 1)(random) == 0;
  kill.Where = byCall ? Kill::At::RecordCall : Kill::At::ReportTaken;
  kill.Count = byCall ? std::uniform_int_distribution<int>(0, kMostCalls - 1)(random)
                      : std::uniform_int_distribution<int>(1, kMostReports)(random);
  kill.DeviceReplaced = std::uniform_int_distribution<int>(0, 1)(random) == 1;
  return kill;
}

std::string Describe(const Kill& kill) {
  return (kill.Where == Kill::At::RecordCall ? "killed at record call " : "killed after the receiver took report ") +
         std::to_string(kill.Count) + (kill.DeviceReplaced ? ", device replaced" : ", device kept");
}

bool KilledBySigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool ExitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class ReportCrash : public ::testing::Test {
 protected:
  ReportCrash() {
    files_ = {dir_.File("bus/"), dir_.File("config.ini")};
    std::filesystem::create_directories(files_.Bus);
    std::filesystem::create_directories(dir_.File("tmp"));
    receiver_.OnKept([this](const CLoopbackHttpServer::Request&) { CountTaken(); });
  }

  // Runs the station until it ends, by itself or by `kill` (none: it runs to the end).
  // Its wait status, -1 when it does not run.
  int RunStation(const std::optional<Kill>& kill) {
    std::vector<std::string> args = {testpaths::BinDir() + "/reporting_crash_station",
                                     "--bus",
                                     files_.Bus,
                                     "--config",
                                     files_.Config,
                                     "--record",
                                     Location(),
                                     "--endpoint",
                                     receiver_.Url(),
                                     "--passed",
                                     std::to_string(kPassed)};
    if (kill && kill->Where == Kill::At::RecordCall) args.insert(args.end(), {"--die-at", std::to_string(kill->Count)});
    killAtTaken_ = kill && kill->Where == Kill::At::ReportTaken ? kill->Count : 0;
    return Spawn(args);
  }

  void ReplaceDevice() {
    ASSERT_TRUE(devsim::CBusStore(files_.Bus).Transact([](devsim::BusState& bus) { bus.Devices.clear(); }));
  }

  std::string Location() const { return dir_.File("production.db"); }
  std::string Log() const { return dir_.Read("station.log"); }

  TempDir dir_;
  CrashStationFiles files_;
  CLoopbackHttpServer receiver_;

 private:
  // On the receiver's thread: the station dies once it has sent the chosen report, before
  // it hears that the receiver took it.
  void CountTaken() {
    if (killAtTaken_.fetch_sub(1) != 1) return;
    if (const pid_t station = running_.load(); station > 0) ::kill(station, SIGKILL);
  }

  // Runs the program with its output appended to station.log and its temporary files in a
  // folder of the test's; the wait status.
  int Spawn(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"TMPDIR=" + dir_.File("tmp")};
    for (char** variable = environ; *variable; ++variable) {
      if (std::string_view(*variable).substr(0, 7) != "TMPDIR=") environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string log = dir_.File("station.log");  // made before the fork: the child only calls what is safe there
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    running_ = child;
    // Waited for without reaping first, so that the receiver's thread never signals a
    // process id that a reaped station freed.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    running_ = 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  std::atomic<pid_t> running_{0};
  std::atomic<int> killAtTaken_{0};
};

}  // namespace

TEST_F(ReportCrash, KilledWhileReportingEveryFinishedJobReachesTheReceiverOnceInJobOrder) {
  const unsigned seed = Seed();
  std::printf("seed %u (QUENDRIX_CRASH_SEED=%u chooses the same kills)\n", seed, seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_TRUE(WriteCrashStationConfig(files_, kRangeSize));
  std::mt19937 random(seed);
  int killed = 0;
  for (int start = 0; start < kKills; ++start) {
    const Kill kill = ChooseKill(random);
    SCOPED_TRACE("start " + std::to_string(start) + ": " + Describe(kill));
    const int status = RunStation(kill);
    ASSERT_TRUE(KilledBySigkill(status) || ExitedCleanly(status)) << "the station ended with " << status << "\n"
                                                                  << Log();
    killed += KilledBySigkill(status);
    if (kill.DeviceReplaced) ReplaceDevice();
  }
  ASSERT_TRUE(ExitedCleanly(RunStation(std::nullopt))) << Log();

  record::OpenResult opened = record::OpenProductionRecord(Location(), kCrashStationName);
  ASSERT_TRUE(opened.Record) << opened.Error;
  record::JobQuery everyJob;
  everyJob.Limit = record::JobQuery::kMaxPage;
  everyJob.OldestFirst = true;
  const auto jobs = opened.Record->ListJobs(everyJob);
  ASSERT_TRUE(jobs) << jobs.error().Message;
  std::vector<std::string> finished;
  for (const record::JobRow& job : *jobs) {
    if (job.Kind == record::JobKind::Write && job.Result && *job.Result != record::JobResult::Interrupted) {
      finished.push_back(std::to_string(job.Id));
    }
  }
  EXPECT_GE(finished.size(), static_cast<size_t>(kPassed));
  // Each finished job once, in job order, and nothing the record does not hold.
  EXPECT_EQ(receiver_.TakenKeys(), finished);

  record::ReportQuery everyReport;
  everyReport.Limit = record::JobQuery::kMaxPage;
  const auto reports = opened.Record->ListReports(everyReport);
  ASSERT_TRUE(reports) << reports.error().Message;
  EXPECT_EQ(reports->size(), finished.size());
  for (const record::ReportDelivery& report : *reports) {
    EXPECT_EQ(report.State, record::DeliveryState::Delivered) << "the report of job " << report.Job;
  }
  const auto backlog = opened.Record->CountReports(receiver_.Url());
  ASSERT_TRUE(backlog) << backlog.error().Message;
  EXPECT_EQ(backlog->Pending, 0);
  EXPECT_EQ(backlog->Failed, 0);
  EXPECT_GT(killed, 0);
  std::printf("kills: %d of %d starts; jobs finished: %zu; repeats the receiver dropped: %d\n", killed, kKills,
              finished.size(), receiver_.Repeats());
}
