#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/RunLog.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

const std::string kHeader =
    "DEBUG 1.1.4 Oct 18 2017 log Message\r\n"
    "Time       Message\r\n"
    "----------------------------------------------------------------------------------------------\r\n";
constexpr size_t kStampLength = 11;
constexpr size_t kLineSize = 1024;  // with the terminating zero

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The file's lines after the header, each without its time stamp and CR LF.
std::vector<std::string> Messages(const std::string& file) {
  static const std::regex stamp("^\\d\\d:\\d\\d:\\d\\d   ");
  std::vector<std::string> messages;
  size_t start = kHeader.size();
  size_t end = file.find("\r\n", start);
  while (end != std::string::npos) {
    const std::string line = file.substr(start, end - start);
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    messages.push_back(line.substr(kStampLength));
    start = end + 2;
    end = file.find("\r\n", start);
  }
  EXPECT_EQ(start, file.size()) << "an unfinished last line";
  return messages;
}

class RunLog : public ::testing::Test {
 protected:
  std::u16string LogPath() const { return dir.WidePath() + u"run.txt"; }
  std::string Contents() const { return dir.Read("run.txt"); }

  TempDir dir;
};

TEST(RunLogName, IsTheLocalDateAndTimeOfItsMaking) {
  const std::string before = text::ToUtf8(CRunLog::MakeLogFileName());
  const std::string name = text::ToUtf8(CRunLog::MakeLogFileName());
  const std::string after = text::ToUtf8(CRunLog::MakeLogFileName());
  EXPECT_TRUE(std::regex_match(name, std::regex("\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.txt"))) << name;
  // Zero-padded fields sort like the moments they name.
  EXPECT_LE(before, name);
  EXPECT_LE(name, after);
}

TEST_F(RunLog, AFreshFileStartsWithTheHeaderAndTheFirstLineFollowsIt) {
  CRunLog log(LogPath(), 0);
  EXPECT_FALSE(Exists(dir.File("run.txt"))) << "nothing is written before the first line";
  log.Write(0, u"%s start run", {u"Quendrix 1.1.6"});

  const std::string file = Contents();
  ASSERT_EQ(kHeader.size(), 153u);
  ASSERT_EQ(file.substr(0, kHeader.size()), kHeader);
  EXPECT_TRUE(std::regex_match(file.substr(kHeader.size()),
                               std::regex("\\d\\d:\\d\\d:\\d\\d   Quendrix 1\\.1\\.6 start run\r\n")));
}

TEST_F(RunLog, LinesBelowTheThresholdAreDroppedWithoutTouchingTheFile) {
  const struct {
    int32_t threshold;
    int32_t level;
    bool written;
  } cases[] = {
      {-1, 0, true}, {-1, 2, true}, {0, 0, true}, {0, 2, true}, {2, 0, false}, {2, 2, true}, {2, 1, false},
  };
  for (const auto& c : cases) {
    const std::string name = "t" + std::to_string(c.threshold) + "l" + std::to_string(c.level) + ".txt";
    CRunLog log(dir.WidePath() + text::FromUtf8(name), c.threshold);
    log.Write(c.level, u"wide");
    log.WriteA(c.level, "narrow");
    EXPECT_EQ(Exists(dir.File(name)), c.written) << name;
    if (c.written) {
      EXPECT_EQ(Messages(dir.Read(name)), (std::vector<std::string>{"wide", "narrow"})) << name;
    }
  }
}

TEST_F(RunLog, WritesWideAndNarrowFormatsWithTheirArguments) {
  CRunLog log(LogPath(), 0);
  log.Write(2, u"%s: %d %s", {u"\u5199\u5165", -7, u"\u00e9"});
  log.WriteA(2, "record %d: %02x %02x %s", {3, 0x0a, 255u, "SN0001"});
  EXPECT_EQ(Messages(Contents()), (std::vector<std::string>{"\u5199\u5165: -7 \u00e9", "record 3: 0a ff SN0001"}));
}

TEST_F(RunLog, AMessageEndingWithALineFeedGetsNoSecondLineEnd) {
  CRunLog log(LogPath(), 0);
  log.WriteA(0, "first\n");
  log.Write(0, u"second\n");
  log.WriteA(0, "third");
  const std::string file = Contents();
  EXPECT_TRUE(std::regex_match(file.substr(kHeader.size()),
                               std::regex("\\d\\d:\\d\\d:\\d\\d   first\n\\d\\d:\\d\\d:\\d\\d   second\n"
                                          "\\d\\d:\\d\\d:\\d\\d   third\r\n")));
}

TEST_F(RunLog, TwoLogsOnOnePathWriteTheHeaderOnce) {
  CRunLog first(LogPath(), 0);
  CRunLog second(LogPath(), 0);
  first.WriteA(0, "one");
  second.WriteA(0, "two");
  CRunLog third(LogPath(), 0);
  third.WriteA(0, "three");
  const std::string file = Contents();
  EXPECT_EQ(file.substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(Messages(file), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(RunLog, AMissingFolderIsCreatedLevelByLevel) {
  const struct {
    std::u16string relative;
    std::string folder;
  } cases[] = {
      {u"logs/line3/today/run.txt", "logs/line3/today/"},
      {u"win\\line3\\today\\run.txt", "win/line3/today/"},
      {u"mixed/line3\\today/run.txt", "mixed/line3/today/"},
  };
  for (const auto& c : cases) {
    CRunLog log(dir.WidePath() + c.relative, 0);
    EXPECT_EQ(log.Path(), text::FromUtf8(dir.Path() + c.folder) + u"run.txt");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(c.folder))) << c.folder;
    log.WriteA(0, "here");
    EXPECT_EQ(Messages(dir.Read(c.folder + "run.txt")), std::vector<std::string>{"here"});
  }
}

TEST_F(RunLog, AFolderThatCannotBeUsedSendsTheFileBesideTheExecutable) {
  dir.Write("plain", "a file, not a folder");
  const std::u16string besideExecutable =
      text::FromUtf8(std::filesystem::canonical(testpaths::BinDir()).string() + "/") + u"run.txt";
  for (const std::u16string& path :
       {dir.WidePath() + u"plain/sub/run.txt", dir.WidePath() + u"plain/run.txt", std::u16string(u"run.txt")}) {
    CRunLog log(path, 0);
    EXPECT_EQ(log.Path(), besideExecutable) << text::ToUtf8(path);
  }
}

TEST_F(RunLog, AnExistingAbsoluteFolderIsKept) {
  CRunLog log(LogPath(), 0);
  EXPECT_EQ(log.Path(), LogPath());
}

TEST_F(RunLog, ANarrowMessageLongerThanTheLineIsCutWithItsLineEndKept) {
  const size_t room = kLineSize - 1 - kStampLength;  // message and line end
  const struct {
    std::string message;
    std::string kept;
  } cases[] = {
      {std::string(room - 2, 'a'), std::string(room - 2, 'a')},
      {std::string(room - 1, 'b'), std::string(room - 2, 'b')},
      {std::string(room - 1, 'c') + "\n", std::string(room - 1, 'c') + "\n"},
      {std::string(5000, 'd') + "\n", std::string(room - 2, 'd')},
      // Not UTF-8 at all: the search for a character boundary gives up after three bytes.
      {std::string(5000, '\x80'), std::string(room - 2 - 3, '\x80')},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    CRunLog log(fresh.WidePath() + u"run.txt", 0);
    log.WriteA(0, "%s", {c.message});
    const std::string file = fresh.Read("run.txt");
    const std::string line = file.substr(kHeader.size());
    EXPECT_LE(line.size(), kLineSize - 1);
    const bool endsWithLf = c.kept.back() == '\n';
    EXPECT_EQ(line.substr(kStampLength), endsWithLf ? c.kept : c.kept + "\r\n") << c.message.size();
  }
}

TEST_F(RunLog, AWideMessageLongerThanTheLineIsCutBetweenCharacters) {
  const size_t room = kLineSize - 1 - kStampLength - 2;
  const struct {
    std::u16string character;
    size_t bytes;  // in UTF-8
  } cases[] = {
      {u"\u00e9", 2},
      {u"\u4e2d", 3},
      {u"\U0001F600", 4},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    CRunLog log(fresh.WidePath() + u"run.txt", 0);
    std::u16string message;
    for (int i = 0; i < 2000; ++i) message += c.character;
    log.Write(0, u"%s", {message});
    const std::string line = fresh.Read("run.txt").substr(kHeader.size());
    ASSERT_GE(line.size(), kStampLength + 2);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    const std::string kept = line.substr(kStampLength, line.size() - kStampLength - 2);
    EXPECT_EQ(kept.size(), room / c.bytes * c.bytes) << c.bytes;
    EXPECT_EQ(text::FromUtf8(kept), message.substr(0, kept.size() / c.bytes * c.character.size()));
  }
}

TEST_F(RunLog, LinesFromSeveralThreadsNeverInterleave) {
  CRunLog log(LogPath(), 0);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      const std::string filler(40 + t * 100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        if (i % 2) {
          log.WriteA(2, "thread %d line %d %s", {t, i, filler});
        } else {
          log.Write(2, u"thread %d line %d %s", {t, i, text::FromUtf8(filler)});
        }
      }
    });
  for (auto& thread : threads) thread.join();

  const std::string file = Contents();
  EXPECT_EQ(file.find(kHeader, 1), std::string::npos);
  std::vector<int> next(kThreads, 0);
  const std::regex line("thread (\\d) line (\\d+) ([a-z]+)");
  const std::vector<std::string> messages = Messages(file);
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
  for (const std::string& message : messages) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, line)) << message;
    const int t = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), next[t]++);
    EXPECT_EQ(match[3].str(), std::string(40 + t * 100, static_cast<char>('a' + t)));
  }
}

}  // namespace
