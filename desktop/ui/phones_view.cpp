/*
 * Lists the paired phones as one card each, or shows a single card with a hint when there are
 * none. The constructor builds the fixed heading and an empty list, and render empties and refills
 * that list when the devices differ from those it last drew. “Remove” asks for confirmation and
 * dispatches an action; the row itself goes when a later snapshot comes without that phone.
 */
#include "desktop/ui/phones_view.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/confirm_dialog.h"
#include "desktop/ui/phone_platform.h"
#include "desktop/ui/section.h"
#include "desktop/ui/when.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

QPushButton* secondaryButton(const QString& text) {
  auto* button = new QPushButton(text);
  button->setProperty("role", QStringLiteral("secondary"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QFrame* card() {
  auto* frame = new QFrame;
  frame->setProperty("surface", QStringLiteral("card"));
  return frame;
}

}  // namespace

QString pairedLine(std::chrono::system_clock::time_point pairedAt, std::chrono::system_clock::time_point now) {
  // The text from formatWhen follows “Paired” here and no longer begins the line, hence the lower
  // case.
  return QStringLiteral("Paired ") + QString::fromStdString(formatWhen(pairedAt, now)).toLower();
}

PhonesView::PhonesView(Actions& actions, QWidget* parent) : QScrollArea(parent), actions_(actions) {
  setObjectName(QStringLiteral("phonesView"));
  // Lets the page follow the width of the view, so that the wrapped labels break to fit it.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the phones"));
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(6);
  auto* heading = wrappedLabel(QStringLiteral("Phones"), TextStyle::smallHeadline);
  heading->setObjectName(QStringLiteral("phonesHeading"));
  column->setContentsMargins(sectionMargins(*heading));
  column->addWidget(heading);
  column->addWidget(wrappedLabel(QStringLiteral("These phones can send files to this computer."), TextStyle::muted));
  column->addSpacing(18);
  list_ = new QVBoxLayout;
  list_->setSpacing(12);
  column->addLayout(list_);
  // Takes up the spare height, so that a short list stays at the top.
  column->addStretch(1);
  setWidget(page);
}

void PhonesView::render(const desktop::AppState& state) {
  // rendered_ matters for a first snapshot without phones: it equals the still empty shown_, and
  // without the flag the “No phones yet” card would not be built. Skipping equal lists also keeps
  // the buttons, and the keyboard focus on them, through unrelated changes of state.
  if (rendered_ && state.devices == shown_) return;
  rendered_ = true;
  shown_ = state.devices;
  // takeAt gives up the layout's item but destroys neither it nor its widget, so both are dealt
  // with here. It returns null once the list is empty, which ends the loop.
  while (auto* item = list_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      // The widget is still a child of the page until it is deleted, so it is hidden at once to
      // keep it from showing among the new rows.
      widget->hide();
      // Later: the "Remove" that led here may still be on the stack.
      widget->deleteLater();
    }
    delete item;
  }

  if (shown_.empty()) {
    auto* empty = card();
    empty->setObjectName(QStringLiteral("noPhones"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(16);
    column->addWidget(wrappedLabel(
        QStringLiteral("No phones yet. Click “Pair a phone” and scan the code with your phone’s camera."),
        TextStyle::bodyLarge));
    auto* guide = secondaryButton(QStringLiteral("How to connect"));
    guide->setObjectName(QStringLiteral("howToConnect"));
    setLabelIcon(guide, Icon::helpOutline, palette::text);
    connect(guide, &QPushButton::clicked, this, [this] { actions_.dispatch(desktop::OpenGuide{}); });
    column->addWidget(guide, 0, Qt::AlignLeft);
    list_->addWidget(empty);
    return;
  }

  for (const auto& phone : shown_) {
    auto* row = card();
    // Named by id, since two phones can carry the same name.
    row->setObjectName(QStringLiteral("phone-") + QString::fromStdString(phone.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(16);
    auto* icon = iconLabel(platformIcon(phone.platform), 32, palette::accent);
    icon->setObjectName(QStringLiteral("platformIcon"));
    // The label holds only the drawn picture; the property records which icon it is.
    icon->setProperty("icon", static_cast<int>(platformIcon(phone.platform)));
    layout->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new QLabel(QString::fromStdString(phone.name));
    name->setObjectName(QStringLiteral("phoneName"));
    setTextStyle(name, TextStyle::mediumTitle);
    text->addWidget(name);
    auto* when = new QLabel(pairedLine(phone.pairedAt));
    when->setObjectName(QStringLiteral("pairedAt"));
    setTextStyle(when, TextStyle::muted);
    text->addWidget(when);
    layout->addLayout(text, 1);
    auto* remove = secondaryButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("remove"));
    // The buttons all read “Remove”; the description tells a screen reader which phone each one is
    // for.
    remove->setAccessibleDescription(QString::fromStdString(phone.name));
    // The phone is captured by value: a later render overwrites shown_, and a reference into it
    // would not last until the click.
    connect(remove, &QPushButton::clicked, this, [this, phone] { this->remove(phone); });
    layout->addWidget(remove);
    list_->addWidget(row);
  }
}

// Declining the question changes nothing. On consent just the id goes out, and shown_ is left
// alone, so that the next snapshot is seen as different and the list is redrawn.
void PhonesView::remove(const desktop::Phone& phone) {
  const QString name = QString::fromStdString(phone.name);
  if (confirm(window(), QStringLiteral("Remove ") + name + QStringLiteral("?"),
              QStringLiteral("It will need to pair again before it can send files here."), QStringLiteral("Remove"))) {
    actions_.dispatch(desktop::Unpair{phone.id});
  }
}

}  // namespace tolka::ui
