#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/ControlIds.h"
#include "app/DialogControl.h"
#include "app/QuendrixDlgTestStation.h"
#include "support/FakeDevAccess.h"

namespace {

// A door a worker stops at until the test opens it; the test can see that one waits.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool HasWaiter() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

// A station whose device library is a fake the test holds, with the window shown (a
// hidden dialog takes a close without ending) and its endings counted.
class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeDevAccess>();
    device = fake.get();
    device->SetMaskrom(false);
    station.deviceLibrary = std::move(fake);
  }
  void Start() {
    ASSERT_TRUE(station.Start());
    window().show();
    QObject::connect(&window(), &QDialog::finished, [this] { ++finished; });
  }
  CQuendrixDlg& window() { return *station.window; }

  // Queues what the window will handle while it waits: the held worker let go, then
  // another close request, whose answer is remembered.
  void QueueSecondClose() {
    QMetaObject::invokeMethod(
        &window(),
        [this] {
          gate.Open();
          QCloseEvent close;
          QApplication::sendEvent(&window(), &close);
          secondCloseAccepted = close.isAccepted();
        },
        Qt::QueuedConnection);
  }

  void ExpectEndedOnce() {
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().result(), QDialog::Rejected);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(window().Context().JobThread.IsRunning());
  }

  Station station;
  FakeDevAccess* device = nullptr;  // owned by the window
  Gate gate;
  int finished = 0;
  std::optional<bool> secondCloseAccepted;
};

TEST_F(CloseTest, ASecondCloseDuringTheMonitorWaitIsIgnored) {
  std::atomic<bool> holdScans{false};
  device->OnScan([&] {
    if (holdScans) gate.Pass();
  });
  Start();
  holdScans = true;
  ASSERT_TRUE(ServeUntil([&] { return gate.HasWaiter(); }));

  // The monitor is held inside a scan, so the first close has to wait for it.
  QueueSecondClose();
  EXPECT_TRUE(window().close());

  EXPECT_EQ(secondCloseAccepted, false);
  ExpectEndedOnce();
  window().close();
  EXPECT_EQ(finished, 1) << "a closed window does not end again";
}

TEST_F(CloseTest, ASecondCloseDuringTheJobWaitIsIgnored) {
  station.Set("DSWR", "1");
  device->SetScan({1, 0, 0});
  device->OnWrite([&](int32_t) { gate.Pass(); });
  Start();
  ASSERT_TRUE(ServeUntil(
      [&] { return WidgetText(FindControl(&window(), IDC_DEVICE_STATE)) == station.Text(u"IDS_INFO_DEVICE_LOADER"); }));
  ServePosted();  // the arrival's refresh empties the item boxes
  FindControlAs<QLineEdit>(&window(), IDC_SN_BOX)->setText(QStringLiteral("SN0001"));
  FindControlAs<QPushButton>(&window(), IDC_WRITE)->click();
  ASSERT_TRUE(ServeUntil([&] { return gate.HasWaiter(); }));

  // The job is held inside its write. The second close is asked for once the shutdown
  // has asked the job to stop, which it does just before it waits for the job.
  std::function<void()> whenTheJobIsAskedToStop = [&] {
    if (!window().Context().State.Control.StopRequested()) {
      QMetaObject::invokeMethod(&window(), whenTheJobIsAskedToStop, Qt::QueuedConnection);
      return;
    }
    QueueSecondClose();
  };
  QMetaObject::invokeMethod(&window(), whenTheJobIsAskedToStop, Qt::QueuedConnection);
  EXPECT_TRUE(window().close());

  EXPECT_EQ(secondCloseAccepted, false);
  ExpectEndedOnce();
  EXPECT_EQ(device->WrittenItems().size(), 1u);
}

// A close asked for inside a message box that the monitor's preparation opened cannot
// wait for the monitor, which waits for the box: the window ends once the box is closed.
TEST_F(CloseTest, ClosesAskedForInAWorkersMessageBoxEndTheWindowOnceAfterIt) {
  station.Set("AUTO", "1");
  Start();
  // Armed as an unattended station starts, with nothing selected: a press would be refused.
  ASSERT_TRUE(window().ArmAtStart());
  ASSERT_TRUE(station.messages.empty());
  std::vector<bool> closedInTheBox;
  station.onMessage = [&](const Station::Message&) {
    for (int request = 0; request < 2; ++request) closedInTheBox.push_back(window().close());
  };

  device->SetScan({1, 0, 0});  // an arrival, which the monitor prepares to write
  ASSERT_TRUE(ServeUntil([&] { return !window().isVisible(); }));

  ASSERT_EQ(station.messages.size(), 1u);
  EXPECT_EQ(station.messages[0].Text, station.Text(u"IDS_ERROR_NO_WRITE"));
  EXPECT_EQ(closedInTheBox, (std::vector<bool>{false, false}));
  ExpectEndedOnce();
}
}  // namespace
