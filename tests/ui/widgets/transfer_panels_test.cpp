/*
 * Tests transfer cards in two steps: the mapping from a transfer's state to a card model, then the
 * widget that shows such a model. Helpers build transfers by hand, the panel functions turn them
 * into models whose cancel callback ends up in a recording fake, and tables compare each model
 * with its expected text, state and progress. The fixture then renders several models one after
 * another into the same card, so the later checks also cover what a render must clear from the one
 * before.
 */
#include "desktop/ui/transfer_panels.h"

#include "desktop/ui/elided_label.h"
#include "desktop/ui/thumbnails.h"
#include "shared_ui/theme.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tolka::ui {
namespace {

using desktop::Progress;
using desktop::TransferStage;

// The number of saved files is set apart from the progress, so a case can hold three files while
// its progress says two. With the default rate of 0 the running case below shows no time left.
desktop::IncomingTransfer incoming(TransferStage stage, std::optional<Progress> progress, int saved,
                                   double rate = 0) {
  desktop::IncomingTransfer transfer;
  transfer.id = "t1";
  transfer.deviceName = "Pixel";
  transfer.stage = stage;
  transfer.progress = progress;
  transfer.bytesPerSecond = rate;
  for (int index = 0; index < saved; ++index) transfer.files.push_back("/saved/" + std::to_string(index) + ".jpg");
  return transfer;
}

// A single file is called a.pdf, a name the card's detail shows; with more files the detail gives
// their count, so they can share x.pdf. totalBytes is not the sum of the 512-byte files: 1536 for
// one file reads as 1.5 KB.
desktop::OutgoingState outgoing(TransferStage stage, std::optional<Progress> progress, int files,
                                std::int64_t totalBytes) {
  desktop::OutgoingState transfer;
  transfer.id = "o1";
  transfer.deviceName = "Pixel";
  transfer.stage = stage;
  transfer.progress = progress;
  transfer.totalBytes = totalBytes;
  for (int index = 0; index < files; ++index) {
    transfer.files.push_back({"f" + std::to_string(index), files == 1 ? "/docs/a.pdf" : "/docs/x.pdf",
                              files == 1 ? "a.pdf" : "x.pdf", 512, 1700000000000});
  }
  return transfer;
}

// One row of expectations. A progress without a value means the share is unknown, which differs
// from 0.0, and cancels is null where the card must offer no cancel action.
struct Expected {
  const char* title;
  const char* detail;
  CardState state;
  std::optional<double> progress;
  bool bar;
  const char* cancels;  // the action "Cancel" calls, or none
};

// Progress is compared exactly, which works because shares such as 0.25 and 0.5 have exact binary
// forms. The cancel callback is really called, and calls.back() reads the newest entry because one
// fake collects the calls of a whole table.
void check(const TransferCardModel& card, const Expected& expected, test::FakeActions& actions) {
  EXPECT_EQ(card.title, expected.title);
  EXPECT_EQ(card.detail, expected.detail);
  EXPECT_EQ(card.state, expected.state);
  EXPECT_EQ(card.progress, expected.progress);
  EXPECT_EQ(card.showProgress, expected.bar);
  EXPECT_EQ(static_cast<bool>(card.cancel), expected.cancels != nullptr);
  if (card.cancel && expected.cancels) {
    card.cancel();
    EXPECT_EQ(actions.calls.back(), expected.cancels);
  }
}

TEST(TransferPanels, ReceivingCardsInEveryState) {
  // One file done of three means the second is under way, hence "2 of 3". 1 MB of 4 MB gives 0.25,
  // and the remaining 3 MB at 1 MB per second take 3 seconds, worded as "a few seconds left".
  const Progress running{1, 3, 1024 * 1024, 4 * 1024 * 1024};
  // Among the cases, 0 of 0 bytes must give 1.0 instead of a division by zero, and a finished
  // title counts the saved files: 3, though the progress says 2.
  const struct {
    desktop::IncomingTransfer transfer;
    Expected expected;
  } cases[] = {
      {incoming(TransferStage::waiting, std::nullopt, 0),
       {"Receiving files from Pixel…", "", CardState::active, std::nullopt, true, "cancelTransfer t1"}},
      {incoming(TransferStage::running, running, 1, 1024 * 1024),
       {"Receiving files from Pixel…", "2 of 3 files · 1.0 MB / 4.0 MB · a few seconds left", CardState::active, 0.25,
        true, "cancelTransfer t1"}},
      {incoming(TransferStage::running, Progress{0, 1, 0, 0}, 0),
       {"Receiving files from Pixel…", "1 of 1 files · 0 B / 0 B", CardState::active, 1.0, true,
        "cancelTransfer t1"}},
      {incoming(TransferStage::finished, Progress{2, 3, 4096, 4096}, 3),
       {"Received 3 files from Pixel", "4.0 KB / 4.0 KB", CardState::done, 1.0, true, nullptr}},
      {incoming(TransferStage::finished, std::nullopt, 1),
       {"Received 1 file from Pixel", "", CardState::done, 1.0, true, nullptr}},
      {incoming(TransferStage::cancelledHere, running, 2),
       {"Cancelled", "The 2 files that arrived first stay.", CardState::cancelled, 1.0, true, nullptr}},
      {incoming(TransferStage::cancelledByPhone, running, 1),
       {"Cancelled on Pixel", "The file that arrived first stay.", CardState::cancelled, 1.0, true, nullptr}},
      {incoming(TransferStage::cancelledHere, std::nullopt, 0),
       {"Cancelled", "Nothing was saved.", CardState::cancelled, 1.0, true, nullptr}},
  };
  test::FakeActions actions;
  for (const auto& [transfer, expected] : cases) {
    SCOPED_TRACE(expected.title + std::string(" / ") + expected.detail);
    const auto card = receivingPanel(transfer, actions);
    check(card, expected, actions);
    // The spinner depends on the transfer not having ended, so a waiting one has it too.
    EXPECT_EQ(card.spinner, !transfer.ended());
    EXPECT_EQ(card.files.size(), transfer.files.size());
  }
}

TEST(TransferPanels, OutgoingCardsInEveryState) {
  // This platform changes the waiting hint from opening the app to opening the page; the other
  // expectations equal those of the first case.
  auto toBrowser = outgoing(TransferStage::waiting, std::nullopt, 1, 1536);
  toBrowser.devicePlatform = "android-browser";
  const struct {
    desktop::OutgoingState transfer;
    Expected expected;
  } cases[] = {
      {outgoing(TransferStage::waiting, std::nullopt, 1, 1536),
       {"Waiting for Pixel", "a.pdf · 1.5 KB · Open Tolka on Pixel to receive", CardState::waiting, std::nullopt,
        false, "cancelOutgoing o1"}},
      {toBrowser,
       {"Waiting for Pixel", "a.pdf · 1.5 KB · Open the Tolka page on Pixel to receive", CardState::waiting,
        std::nullopt, false, "cancelOutgoing o1"}},
      {outgoing(TransferStage::running, Progress{0, 2, 512, 1024}, 2, 1024),
       {"Sending to Pixel…", "1 of 2 files · 512 B / 1.0 KB", CardState::active, 0.5, true, "cancelOutgoing o1"}},
      {outgoing(TransferStage::running, Progress{0, 1, 0, 0}, 1, 0),
       {"Sending to Pixel…", "1 of 1 files · 0 B / 0 B", CardState::active, 1.0, true, "cancelOutgoing o1"}},
      {outgoing(TransferStage::finished, Progress{1, 2, 1024, 1024}, 2, 1024),
       {"Sent to Pixel", "2 files · 1.0 KB", CardState::done, 1.0, true, nullptr}},
      {outgoing(TransferStage::cancelledByPhone, Progress{0, 2, 10, 1024}, 2, 1024),
       {"Cancelled on Pixel", "2 files · 1.0 KB", CardState::cancelled, std::nullopt, false, nullptr}},
      {outgoing(TransferStage::cancelledHere, std::nullopt, 1, 1536),
       {"Cancelled", "a.pdf · 1.5 KB", CardState::cancelled, std::nullopt, false, nullptr}},
  };
  test::FakeActions actions;
  for (const auto& [transfer, expected] : cases) {
    SCOPED_TRACE(expected.title + std::string(" / ") + expected.detail);
    const auto card = outgoingPanel(transfer, actions);
    check(card, expected, actions);
    EXPECT_FALSE(card.spinner);
    // ASSERT rather than EXPECT, since front() below needs a file to be there.
    ASSERT_EQ(card.files.size(), transfer.files.size());
    // The milliseconds stored with the file must arrive as a time point counted from the clock's
    // epoch.
    EXPECT_EQ(card.files.front().second.time_since_epoch(), std::chrono::milliseconds(1700000000000));
  }
}

class TransferCardWidget : public testing::Test {
 protected:
  // The loader answers none for every file, so no picture is read from disk. The member stands
  // before card, whose constructor takes it: members are built in this order and destroyed in
  // reverse, so thumbnails outlives card.
  Thumbnails thumbnails{[](const std::filesystem::path&) { return std::optional<QImage>(); }};
  test::FakeActions actions;
  TransferCard card{thumbnails};

  void SetUp() override {
    card.resize(900, 120);
    card.show();
  }
};

TEST_F(TransferCardWidget, ShowsTheLastFourFilesTheSpinnerAndCancel) {
  auto model = receivingPanel(incoming(TransferStage::running, Progress{5, 9, 10, 100}, 6), actions);
  card.render(model);
  // Six files were saved, but the card limits itself to four tiles.
  EXPECT_EQ(card.findChildren<QWidget*>("fileThumbnail").size(), 4);
  auto* spinner = test::child<QWidget>(card, "spinnerTile");
  EXPECT_TRUE(spinner->isVisibleTo(&card));
  // The spinner follows the pictures, 8 after the last; the text 16 after that.
  QCoreApplication::processEvents();
  int lastRight = 0;
  for (auto* tile : card.findChildren<QWidget*>("fileThumbnail")) lastRight = std::max(lastRight, tile->geometry().right());
  // QRect::right() is the last pixel inside, so the gap is one less than the difference: a tile
  // ending at 99 and a spinner starting at 108 are 8 apart.
  EXPECT_EQ(spinner->geometry().left() - lastRight - 1, 8);
  EXPECT_EQ(test::child<ElidedLabel>(card, "cardTitle")->mapTo(&card, QPoint()).x() - spinner->geometry().right() - 1, 16);
  EXPECT_EQ(test::child<ElidedLabel>(card, "cardTitle")->fullText(), "Receiving files from Pixel…");
  auto* bar = test::child<QProgressBar>(card, "cardProgress");
  EXPECT_TRUE(bar->isVisibleTo(&card));
  // 10 of 100 bytes is 0.1 and reads as 100 here, so the bar counts in thousandths.
  EXPECT_EQ(bar->value(), 100);
  EXPECT_FALSE(test::child<QLabel>(card, "stateIcon")->isVisibleTo(&card));
  test::child<QPushButton>(card, "cancelTransfer")->click();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"cancelTransfer t1"});

  // Before any report the bar runs without a value.
  card.render(receivingPanel(incoming(TransferStage::waiting, std::nullopt, 0), actions));
  // No events run between the render and this check, so the old tiles have to leave the card at
  // once; one waiting for deleteLater would still be found.
  EXPECT_TRUE(card.findChildren<QWidget*>("fileThumbnail").empty());
  // QProgressBar shows its busy animation when minimum and maximum are both 0.
  EXPECT_EQ(bar->maximum(), 0);
  EXPECT_TRUE(test::child<QLabel>(card, "cardDetail")->text().isEmpty());
}

TEST_F(TransferCardWidget, EndedCardsDropTheButtonAndCancelledOnesTheBar) {
  card.render(receivingPanel(incoming(TransferStage::finished, Progress{0, 1, 5, 5}, 1), actions));
  // The bar, and the icon below, are looked up once and read again after later renders, so the
  // card must update these children rather than replace them.
  auto* bar = test::child<QProgressBar>(card, "cardProgress");
  EXPECT_TRUE(bar->isVisibleTo(&card));
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(test::child<QPushButton>(card, "cancelTransfer")->isVisibleTo(&card));
  EXPECT_FALSE(test::child<QWidget>(card, "spinnerTile")->isVisibleTo(&card));
  auto* icon = test::child<QLabel>(card, "stateIcon");
  EXPECT_TRUE(icon->isVisibleTo(&card));
  EXPECT_EQ(icon->property("icon").toInt(), static_cast<int>(Icon::checkCircle));
  EXPECT_TRUE(card.styleSheet().contains(css(palette::accent)));

  card.render(receivingPanel(incoming(TransferStage::cancelledHere, std::nullopt, 2), actions));
  EXPECT_FALSE(bar->isVisibleTo(&card));
  EXPECT_EQ(icon->property("icon").toInt(), static_cast<int>(Icon::cancel));
  EXPECT_FALSE(card.styleSheet().contains(css(palette::accent)));
  EXPECT_EQ(test::child<QLabel>(card, "cardDetail")->text(), "The 2 files that arrived first stay.");

  // A waiting card after an ended one: the button that was hidden has to come back.
  card.render(outgoingPanel(outgoing(TransferStage::waiting, std::nullopt, 1, 1536), actions));
  EXPECT_FALSE(bar->isVisibleTo(&card));
  EXPECT_EQ(icon->property("icon").toInt(), static_cast<int>(Icon::hourglassEmpty));
  EXPECT_TRUE(test::child<QPushButton>(card, "cancelTransfer")->isVisibleTo(&card));
}

}  // namespace
}  // namespace tolka::ui
