// Every state of the window that people look at, handed one by one to a sink: the screenshot
// program saves each as a PNG, the accessibility test reads each one's tree.
#include "tests/ui/screen_states.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/confirm_dialog.h"
#include "desktop/ui/files_view.h"
#include "desktop/ui/guide_overlay.h"
#include "desktop/ui/thumbnails.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/pair_card.h"
#include "desktop/ui/pair_overlay.h"
#include "desktop/ui/settings_view.h"
#include "desktop/ui/root.h"
#include "desktop/ui/send_to_phone.h"
#include "desktop/ui/snack_bar.h"
#include "desktop/ui/tray.h"
#include "shared_ui/guide.h"
#include "shared_ui/logo.h"
#include "shared_ui/theme.h"
#include "tests/ui/no_actions.h"
#include "tests/ui/sample_files.h"
#include "tests/ui/sample_state.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>

#include <chrono>
#include <optional>

namespace tolka::test {

namespace {

// The sample state with COUNT of a mix of received files.
std::shared_ptr<desktop::AppState> state(desktop::ReceiverStatus status, std::vector<Phone> phones = {},
                                         int count = 0) {
  // The names repeat once the list runs out: with a count of 7 every name appears once, and index
  // 7 would take names[7 % 7], the first again. A count of 3 gives two images and a video.
  const std::vector<std::string> names = {"IMG_2041.jpg", "IMG_2042.HEIC", "beach.mp4", "invoice.pdf",
                                          "photos.zip",   "notes.xyz",     "scan.png"};
  std::vector<std::string> files;
  for (int index = 0; index < count; ++index) files.push_back(names[index % names.size()]);
  return test::sampleState(status, std::move(phones), files);
}

// Sends a drag-enter event with one local file URL straight to the window, so no pointer and no
// platform drag is involved. sendEvent() returns after delivery, which is why the event and its
// data can live on the stack. No leave or drop follows, so the window is still in the drag when
// the caller hands it to the sink.
void dragOver(QWidget& window) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/photo.jpg")});
  QDragEnterEvent event(QPoint(640, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &event);
}

// Lets the thumbnails on screen arrive before the picture is taken.
void waitForThumbnails(ui::TolkaDesktop& root) {
  // Events are handled once before idle() is first asked, since a window that has just been shown
  // has not painted yet and may have nothing under way. After 30 seconds the wait ends without an
  // error, and the picture is taken with whatever has arrived.
  QElapsedTimer clock;
  clock.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (!root.mainWindow().thumbnails().idle() && clock.elapsed() < 30000);
  // One more pass handles what the last round posted, such as repaints.
  QCoreApplication::processEvents();
}

// Fills in a receiving transfer with a fixed device name and a fixed rate of 6.5 * 1024 * 1024 =
// 6815744 bytes per second, so neither differs between runs. An empty progress stands for a
// transfer that has none to report.
desktop::IncomingTransfer incomingTransfer(const std::string& id, desktop::TransferStage stage,
                                           std::optional<desktop::Progress> progress,
                                           std::vector<std::filesystem::path> files) {
  desktop::IncomingTransfer transfer;
  transfer.id = id;
  transfer.deviceName = "Pixel 8";
  transfer.stage = stage;
  transfer.progress = progress;
  transfer.bytesPerSecond = 6.5 * 1024 * 1024;
  for (std::filesystem::path& file : files) transfer.files.push_back(std::move(file));
  return transfer;
}

// The outgoing counterpart of incomingTransfer(), built from library files. totalBytes is the sum
// of the sizes of those files and is independent of the numbers in progress, which the caller
// picks.
desktop::OutgoingState outgoingTransfer(const std::string& id, desktop::TransferStage stage,
                                        std::optional<desktop::Progress> progress,
                                        const std::vector<desktop::LibraryFile>& files) {
  desktop::OutgoingState transfer;
  transfer.id = id;
  transfer.deviceName = "Anna’s iPhone";
  transfer.stage = stage;
  transfer.progress = progress;
  transfer.bytesPerSecond = 2.0 * 1024 * 1024;
  for (const auto& file : files) {
    // The name fills both the first and the third field, so two files of the same name would share
    // both. The time goes in as whole milliseconds since the epoch of the clock that modified
    // uses.
    transfer.files.push_back({file.name, file.file, file.name, file.size,
                              std::chrono::duration_cast<std::chrono::milliseconds>(file.modified.time_since_epoch()).count()});
    transfer.totalBytes += file.size;
  }
  return transfer;
}

// The files view: the grid with real thumbnails, its empty states and every transfer card.
void filesViewShots(ScreenSink& sink, const std::function<std::unique_ptr<ui::TolkaDesktop>()>& window,
                    const std::filesystem::path& folder) {
  using desktop::ReceiverStatus;
  using desktop::TransferStage;
  // Written once and shared by the blocks below, which pick files by index up to files[9]. The
  // indexing is unchecked, so the sample set must keep at least ten files.
  const auto files = test::writeSampleFiles(folder);
  // Makes a ready state and swaps in the given list as a shared, constant vector. The state itself
  // comes back changeable, so a block can still add transfers or clear libraryLoaded before it
  // renders.
  const auto withFiles = [&](std::vector<desktop::LibraryFile> list, std::vector<Phone> phones) {
    auto shown = test::sampleState(ReceiverStatus::ready, std::move(phones));
    shown->files = std::make_shared<const std::vector<desktop::LibraryFile>>(std::move(list));
    return shown;
  };
  const std::vector<Phone> paired = {phone("p1", "Pixel 8")};
  {
    // The shots in this block build on each other: section, search text and size carry over from
    // one to the next, so their order matters. The window is shown before the first wait because a
    // hidden window gets no paint events.
    auto root = window();
    root->render(withFiles(files, paired));
    root->show();
    waitForThumbnails(*root);
    sink.screen("files-grid", *root);
    root->mainWindow().select(ui::Section::photos);
    waitForThumbnails(*root);
    sink.screen("files-photos", *root);
    // Back to all files first, as the section narrows what a search looks through.
    root->mainWindow().select(ui::Section::all);
    root->mainWindow().filesView().findChild<QLineEdit*>("search")->setText("img");
    waitForThumbnails(*root);
    sink.screen("files-search", *root);
    // Nothing matches this text, so there are no tiles whose thumbnails would need waiting for.
    root->mainWindow().filesView().findChild<QLineEdit*>("search")->setText("holiday in rome");
    sink.screen("files-search-nothing-found", *root);
    root->resize(900, 700);
    // With the search still set, the narrow shot would show the nothing-found page and not the
    // grid.
    root->mainWindow().filesView().findChild<QLineEdit*>("search")->clear();
    waitForThumbnails(*root);
    sink.screen("files-narrow", *root);
  }
  {
    // Names as phones give them: emoji, accents and other scripts.
    auto root = window();
    // Copies of the first sample file with a new name and path; the other fields stay those of the
    // original. The accessibility test looks for “🎉 Party 2024.jpg” among the list items, so that
    // name has to match there.
    std::vector<desktop::LibraryFile> named;
    for (const char* name : {"🎉 Party 2024.jpg", "Résumé – Ünïcødé.pdf", "東京の夜 🌃.mp4", "😀🐶🍕.txt"}) {
      desktop::LibraryFile file = files.front();
      file.name = name;
      file.file = (folder / "emoji" / name).native();
      named.push_back(file);
    }
    root->render(withFiles(named, paired));
    root->show();
    waitForThumbnails(*root);
    sink.screen("files-emoji-names", *root);
  }
  {
    auto root = window();
    root->render(withFiles({}, paired));
    sink.screen("files-empty-all", *root);
    root->mainWindow().select(ui::Section::docs);
    sink.screen("files-empty-docs", *root);
    // Docs is still selected here and in the scanning shot. Without a phone the empty page asks
    // for pairing, whichever section is open.
    root->render(withFiles({}, {}));
    sink.screen("files-empty-no-phone", *root);
    auto scanning = withFiles({}, paired);
    // An empty list with libraryLoaded false means the files are not known yet, which calls for
    // the spinner and not for the empty page.
    scanning->libraryLoaded = false;
    root->render(scanning);
    sink.screen("files-scanning", *root);
  }
  const std::vector<std::filesystem::path> received = {files[0].file, files[2].file, files[4].file, files[7].file,
                                                       files[9].file};
  {
    auto root = window();
    // Taller than the usual 820, since the five cards take their room above the grid.
    root->resize(1280, 1000);
    auto shown = withFiles(files, paired);
    const desktop::Progress running{3, 8, 23 * 1024 * 1024, 61 * 1024 * 1024};
    // Five different stages, one card for each. r1 and r5 have neither progress nor files, so
    // their cards must do with the name and the stage, while r4 keeps the progress it had when the
    // phone cancelled.
    shown->incoming = {
        incomingTransfer("r1", TransferStage::waiting, std::nullopt, {}),
        incomingTransfer("r2", TransferStage::running, running, received),
        incomingTransfer("r3", TransferStage::finished, desktop::Progress{4, 5, 48 * 1024 * 1024, 48 * 1024 * 1024},
                         received),
        incomingTransfer("r4", TransferStage::cancelledByPhone, running, {files[0].file, files[2].file}),
        incomingTransfer("r5", TransferStage::cancelledHere, std::nullopt, {}),
    };
    root->render(shown);
    root->show();
    waitForThumbnails(*root);
    sink.screen("cards-receiving", *root);
  }
  {
    auto root = window();
    root->resize(1280, 900);
    auto shown = withFiles(files, paired);
    // o1 and o5 are both waiting and differ by the platform set below. That code reaches them
    // through front() and back(), so a transfer added at either end of this list would take a
    // platform meant for another.
    shown->outgoing = {
        outgoingTransfer("o1", TransferStage::waiting, std::nullopt, {files[3]}),
        outgoingTransfer("o2", TransferStage::running, desktop::Progress{1, 3, 900 * 1024, 2 * 1024 * 1024},
                         {files[0], files[1], files[3]}),
        outgoingTransfer("o3", TransferStage::finished, desktop::Progress{1, 2, 2048, 2048}, {files[4], files[9]}),
        outgoingTransfer("o4", TransferStage::cancelledByPhone, std::nullopt, {files[5], files[6]}),
        outgoingTransfer("o5", TransferStage::waiting, std::nullopt, {files[0], files[1]}),
    };
    // The first waits for the app, the last for the page in a phone's browser.
    shown->outgoing.front().devicePlatform = "ios";
    shown->outgoing.back().devicePlatform = "ios-browser";
    root->render(shown);
    root->show();
    waitForThumbnails(*root);
    sink.screen("cards-outgoing", *root);
  }
}

}  // namespace

// Needs a running QApplication. The sink is called while the window or dialog still exists and
// must not keep the reference, as the windows die with their blocks. Shot names have to be unique:
// the screenshot program turns them into file names, and a second use would overwrite the first
// picture.
void renderScreenStates(ScreenSink& sink, const std::filesystem::path& scratch) {
  // Declared before the windows, so it outlives all of them; the window lambda holds it by
  // reference.
  NoActions actions;
  using desktop::ReceiverStatus;
  // Gives each caller a new window of the same size, so a section, search or overlay left by one
  // block does not show up in the next.
  const auto window = [&actions] {
    auto root = std::make_unique<ui::TolkaDesktop>(actions, [] { return true; });
    root->resize(1280, 820);
    return root;
  };

  {
    auto root = window();
    root->render(state(ReceiverStatus::ready));
    sink.screen("main-empty", *root);
    // Same window as the empty shot, so this also shows the file list replacing the empty page on
    // a second render.
    root->render(state(ReceiverStatus::ready, {phone("p1", "Pixel 8")}, 7));
    sink.screen("main-with-files", *root);
  }
  const std::pair<ReceiverStatus, const char*> statuses[] = {{ReceiverStatus::waiting, "status-waiting"},
                                                             {ReceiverStatus::starting, "status-starting"},
                                                             {ReceiverStatus::ready, "status-ready"},
                                                             {ReceiverStatus::failed, "status-failed"}};
  for (const auto& [status, name] : statuses) {
    // A window per status keeps each picture free of what an earlier status left behind.
    auto root = window();
    root->render(state(status));
    sink.screen(name, *root);
  }
  {
    auto root = window();
    auto oneWarning = state(ReceiverStatus::ready);
    oneWarning->networkWarnings = {{"Home Wi-Fi", true, true}};
    root->render(oneWarning);
    sink.screen("warning-one", *root);
    auto twoWarnings = state(ReceiverStatus::ready);
    // Repeats the first warning and adds one with both flags turned off, so the two kinds are seen
    // together.
    twoWarnings->networkWarnings = {{"Home Wi-Fi", true, true}, {"Office", false, false}};
    root->render(twoWarnings);
    sink.screen("warning-two", *root);
  }
  const std::pair<std::vector<Phone>, const char*> hints[] = {
      {{}, "drop-hint-no-phone"},
      {{phone("p1", "Pixel 8")}, "drop-hint-one-phone"},
      {{phone("p1", "Pixel 8"), phone("p2", "Anna’s iPhone", "ios")}, "drop-hint-two-phones"}};
  for (const auto& [phones, name] : hints) {
    // A new window for each hint, because dragOver() never ends its drag and the next case would
    // start in the middle of it.
    auto root = window();
    root->render(state(ReceiverStatus::ready, phones, 3));
    root->show();
    dragOver(root->mainWindow());
    sink.screen(name, *root);
  }
  {
    auto root = window();
    const auto phones = state(ReceiverStatus::ready,
                              {phone("p1", "Pixel 8"), phone("p2", "Anna’s iPhone", "ios"),
                               phone("p3", "Terminal", "cli")},
                              3);
    root->render(phones);
    root->show();
    // The dialogs are declared after root and therefore destroyed before it. The other way round,
    // a parent window would try to delete a child that lives on the stack.
    ui::PhoneChoiceDialog dialog(root.get(), *phones, 3);
    sink.dialog("phone-choice", *root, dialog);
    // Goes to screen() and not to dialog(), so it is pictured on its own, without the dimmed
    // window behind it.
    ui::PhoneChoiceDialog noCount(root.get(), *phones, std::nullopt);
    sink.screen("phone-choice-no-files", noCount);
  }
  {
    // What sending to a phone says while none is paired.
    auto root = window();
    root->render(state(ReceiverStatus::ready, {}, 3));
    root->show();
    // The text is handed straight to the snack bar and no send takes place, so a new wording in
    // the program has to be copied here.
    root->mainWindow().snackBar().showMessage(
        QStringLiteral("Pair a phone first: click “Pair a phone” and scan the code with your phone’s camera."), 4000);
    sink.screen("snack-bar", *root);
  }
  {
    auto root = window();
    auto first = state(ReceiverStatus::waiting);
    // This flag is what sets the shot apart from status-waiting, which renders the same status
    // without it.
    first->needsFirewallExplanation = true;
    root->render(first);
    sink.screen("first-run", *root);
  }
  {
    // The pairing overlay in its three cases.
    auto root = window();
    // Kept in a variable because it is rendered twice: once for the first card, and again after
    // the card has been taken down.
    auto code = state(ReceiverStatus::ready, {}, 3);
    code->pairing.stage = desktop::PairingStage::codeShown;
    code->pairing.invite = test::sampleInvite();
    root->render(code);
    sink.screen("pair-card-camera", *root);
    // The choice outlives the card: the next one opens on the app's code as well.
    const auto choose = [&root](const QString& code) {
      // Finds the button by object name, so the strings passed in must match it exactly, curly
      // apostrophe included; findChild() gives null otherwise. card() is asked for at each click
      // because a later render may have put up another card.
      root->mainWindow().pairOverlay().card()->findChild<QPushButton*>(code)->click();
    };
    choose(QStringLiteral("Tolka app"));
    // A state without an invite comes in between, so that rendering the code again opens a new
    // card. Rendering the same state twice in a row would not show that the choice is kept.
    root->render(state(ReceiverStatus::ready, {}, 3));
    root->render(code);
    sink.screen("pair-card-app", *root);
    // Puts the choice back, so that the keyboard shots start from the camera's code.
    choose(QStringLiteral("Phone’s camera"));
    // In the active window the keyboard is on the choice, and Right moves it to the app's code.
    root->show();
    // Keyboard focus belongs to the active window, and activation may take a few rounds of the
    // event loop. The loop below gives it up to two seconds and then goes on either way.
    root->activateWindow();
    QElapsedTimer clock;
    clock.start();
    while (!root->isActiveWindow() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sink.screen("pair-card-camera-focused", *root);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Sent to whichever widget has the focus and not to the button by name, so the shot depends on
    // the card having put the focus on the choice itself.
    QApplication::sendEvent(QApplication::focusWidget(), &right);
    sink.screen("pair-card-app-by-keyboard", *root);
    // The key press left the app's card open, and the next shot needs the other one.
    choose(QStringLiteral("Phone’s camera"));
    // The smallest window the program allows still holds the taller of the two cards.
    root->resize(900, 600);
    sink.screen("pair-card-camera-smallest-window", *root);
    // Back to the usual size for the remaining pairing shots in this window.
    root->resize(1280, 820);
    auto asking = state(ReceiverStatus::ready, {}, 3);
    asking->pairing.stage = desktop::PairingStage::phoneAsking;
    asking->pairing.invite = test::sampleInvite();
    // The asking phone is not among the paired ones yet: the list passed above is empty. In the
    // next state the same p9 is in the list and the stage is justPaired.
    asking->pairing.asking = desktop::PhoneInfo{"p9", "Anna’s iPhone", "ios"};
    root->render(asking);
    sink.screen("pair-request", *root);
    auto paired = state(ReceiverStatus::ready, {phone("p9", "Anna’s iPhone", "ios")}, 3);
    paired->pairing.stage = desktop::PairingStage::justPaired;
    paired->pairing.justPaired = "Anna’s iPhone";
    root->render(paired);
    sink.screen("pair-just-paired", *root);
  }
  {
    auto root = window();
    // The section belongs to the window and not to the state, so it can be chosen before the first
    // render and holds for the later ones in this block.
    root->mainWindow().select(ui::Section::phones);
    root->render(state(ReceiverStatus::ready));
    sink.screen("phones-empty", *root);
    auto three = state(ReceiverStatus::ready,
                       {phone("p1", "Pixel 8"), phone("p2", "Anna’s iPhone", "ios"), phone("p3", "build-box", "cli")});
    // Read once so the three ages share one starting point. 400 * 24 = 9600 hours reach back more
    // than a year, 24 hours one day, and the last phone paired just now. Dates written out in the
    // picture therefore change with the day it is made.
    const auto now = std::chrono::system_clock::now();
    three->devices[0].pairedAt = now - std::chrono::hours(400 * 24);
    three->devices[1].pairedAt = now - std::chrono::hours(24);
    three->devices[2].pairedAt = now;
    root->render(three);
    root->show();
    sink.screen("phones-three", *root);
    ui::ConfirmDialog remove(root.get(), QStringLiteral("Remove Anna’s iPhone?"),
                             QStringLiteral("It will need to pair again before it can send files here."),
                             QStringLiteral("Remove"));
    sink.dialog("phones-remove-dialog", *root, remove);
    // Phones that paired in their browser, beside one that did in the app.
    const auto browsers = state(ReceiverStatus::ready,
                                {phone("p4", "iPhone", "ios-browser"), phone("p5", "Android phone", "android-browser"),
                                 phone("p6", "Phone", "browser"), phone("p1", "Pixel 8")});
    root->render(browsers);
    sink.screen("phones-browsers", *root);
    // Built from the snapshot the window shows, so the choice offers the same four phones as the
    // list behind it, here without a file count.
    ui::PhoneChoiceDialog choice(root.get(), *browsers, std::nullopt);
    sink.dialog("phone-choice-browsers", *root, choice);
  }
  {
    // One row of the table below. Empty braces mean no error text for the two errors and no
    // address for the list. startupHeldBack has a default, so rows that leave it out get false.
    struct SettingsCase {
      const char* name;
      ReceiverStatus status;
      std::optional<std::string> startError;
      std::vector<std::string> addresses;
      std::optional<std::string> advertiseError;
      bool startupHeldBack = false;
    };
    // Failure comes with and without a text, and readiness with and without an address, as the
    // view has to say something sensible in each case.
    const SettingsCase cases[] = {
        {"settings-ready", ReceiverStatus::ready, {}, {"192.168.1.20", "10.0.0.7"}, {}},
        {"settings-starting", ReceiverStatus::starting, {}, {}, {}},
        {"settings-failed-with-text", ReceiverStatus::failed, "Port 52530 is in use by another program", {}, {}},
        {"settings-failed", ReceiverStatus::failed, {}, {}, {}},
        {"settings-no-network", ReceiverStatus::ready, {}, {}, {}},
        {"settings-advertising-unavailable", ReceiverStatus::ready, {}, {"192.168.1.20"}, "Avahi is not running"},
        {"settings-startup-held-back", ReceiverStatus::ready, {}, {"192.168.1.20"}, {}, true},
    };
    for (const auto& c : cases) {
      auto root = window();
      // Taller than the usual window, to give the long settings page more room.
      root->resize(1280, 1100);
      root->mainWindow().select(ui::Section::settings);
      auto shown = state(c.status, {phone("p1", "Pixel 8")});
      shown->startError = c.startError;
      shown->addresses = c.addresses;
      shown->advertiseError = c.advertiseError;
      shown->startupHeldBack = c.startupHeldBack;
      // The same port as in the error text of settings-failed-with-text, so the picture agrees
      // with itself.
      shown->port = 52530;
      shown->settings.saveDir = "/home/ana/Downloads/Tolka";
      root->render(shown);
      sink.screen(c.name, *root);
    }
    // One window serves the three reset questions. Each dialog lives for one turn of the loop and
    // is gone before the next state is rendered.
    auto root = window();
    root->mainWindow().select(ui::Section::settings);
    root->render(state(ReceiverStatus::ready));
    root->show();
    const std::pair<std::vector<Phone>, const char*> resets[] = {
        {{}, "settings-reset-none"},
        {{phone("p1", "Pixel 8")}, "settings-reset-one"},
        {{phone("p1", "A"), phone("p2", "B"), phone("p3", "C")}, "settings-reset-three"}};
    for (const auto& [phones, name] : resets) {
      // The phones the question counts are the ones the view behind it lists.
      auto shown = state(ReceiverStatus::ready, phones);
      shown->settings.saveDir = "/home/ana/Downloads/Tolka";
      root->render(shown);
      ui::ConfirmDialog reset(root.get(), QStringLiteral("Reset Tolka?"), ui::resetQuestion(phones),
                              QStringLiteral("Reset"), true);
      sink.dialog(name, *root, reset);
    }
  }
  // Without a phone the guide is shot from its first page to its last. With one it starts at index
  // 3, so the first three pages are pictured just once.
  for (const bool paired : {false, true}) {
    auto root = window();
    auto open = state(ReceiverStatus::ready, paired ? std::vector<Phone>{phone("p1", "Pixel 8")} : std::vector<Phone>{},
                      3);
    open->guideOpen = true;
    root->render(open);
    root->show();
    auto* guide = root->mainWindow().guideOverlay().guide();
    for (int page = paired ? 3 : 0; page < guide->count(); ++page) {
      guide->goTo(page);
      // File names count pages from 1: index 3 gives guide-4 without a phone and
      // guide-4-phone-paired with one.
      sink.screen(QStringLiteral("guide-%1%2").arg(page + 1).arg(paired ? "-phone-paired" : ""), *root);
    }
  }
  {
    auto root = window();
    ui::TolkaTray tray(*root, actions, [] { return std::filesystem::path(); }, false);
    tray.init();
    // The menu is never popped up, which is when it would get its size, so it is sized by hand
    // before the picture.
    tray.menu().adjustSize();
    sink.screen("tray-menu", tray.menu());
  }
  filesViewShots(sink, window, scratch / "Received");
  for (const int edge : {16, 32, 64, 256}) sink.picture(QStringLiteral("mark-%1").arg(edge), ui::renderTolkaMark(edge));
  {
    ui::TolkaWordmark wordmark(26);
    // The wordmark stands in no layout and is never shown, so it takes its size from its own hint.
    wordmark.resize(wordmark.sizeHint());
    QImage image(wordmark.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the render below leaves out the window background,
    // so the card colour has to be laid down first.
    image.fill(ui::palette::card);
    wordmark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    sink.picture("wordmark", image);
  }
}

}  // namespace tolka::test
