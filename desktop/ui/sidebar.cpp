/*
 * Builds the navigation column once and afterwards only updates it from snapshots. Sidebar::render
 * turns the receiver status into a dot and a line of text, works out a count for each section and
 * hands every NavItem its selected flag and count; the item then paints itself. Clicks change
 * nothing here: they leave through the select callback or as dispatched actions, and the highlight
 * moves when render is next called with the new section.
 */
#include "desktop/ui/sidebar.h"

#include "desktop/ui/actions.h"
#include "desktop/ui/elided_label.h"
#include "shared_ui/logo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

// Reaches the layout through sizeHint; the Fixed vertical policy set in NavItem's constructor
// keeps each row at exactly this height.
constexpr int navHeight = 44;

}  // namespace

QString statusText(desktop::ReceiverStatus status) {
  switch (status) {
    case desktop::ReceiverStatus::ready: return QStringLiteral("Ready to receive");
    case desktop::ReceiverStatus::failed: return QStringLiteral("Not running");
    // Any status that is neither ready nor failed reads as starting.
    default: return QStringLiteral("Starting…");
  }
}

// Splits the statuses in the same way as statusText, so the dot and the words beside it agree.
QColor statusColour(desktop::ReceiverStatus status) {
  switch (status) {
    case desktop::ReceiverStatus::ready: return palette::accent;
    case desktop::ReceiverStatus::failed: return palette::error;
    default: return palette::muted;
  }
}

NavItem::NavItem(Section section, QWidget* parent) : QAbstractButton(parent), section_(section) {
  setObjectName(QStringLiteral("nav-") + sectionLabel(section));
  setText(sectionLabel(section));
  setAccessibleName(sectionLabel(section));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Matches the initial selected_ of false: a first render(false, ...) returns before touching the
  // background, so the colour must already be right.
  background_ = palette::card;
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  // Each step of the fade is kept in background_, which paintEvent reads and the next fade starts
  // from.
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    background_ = value.value<QColor>();
    update();
  });
}

// An empty count means no number is drawn, while zero is drawn as "0".
void NavItem::render(bool selected, std::optional<int> count) {
  if (count != count_) {
    // Stored before the accessible name is built, because countText reads count_.
    count_ = count;
    // Read out with its count, as it is seen: "Photos, 2".
    setAccessibleName(count ? sectionLabel(section_) + QStringLiteral(", ") + countText() : sectionLabel(section_));
    update();
  }
  // Snapshots repeat the same selection many times; returning here keeps them from restarting a
  // fade that is still running.
  if (selected == selected_) return;
  selected_ = selected;
  const QColor target = selected ? palette::raised : palette::card;
  fade_.stop();
  fade_.setDuration(animationDuration(200));
  // Starting from the colour now on screen, not from the old end colour, lets an interrupted fade
  // turn round without a jump.
  fade_.setStartValue(background_);
  fade_.setEndValue(target);
  // With no duration there is nothing to animate, so the target colour is set directly.
  if (fade_.duration() == 0) {
    background_ = target;
  } else {
    fade_.start();
  }
  update();
}

QString NavItem::countText() const { return count_ ? QString::number(*count_) : QString(); }

QSize NavItem::sizeHint() const { return QSize(200, navHeight); }

void NavItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(background_);
  painter.drawRoundedRect(rect(), 12, 12);

  const QRect icon(14, (height() - 20) / 2, 20, 20);
  painter.setFont(iconFont(20));
  painter.setPen(selected_ ? palette::accent : palette::muted);
  painter.drawText(icon, Qt::AlignCenter, iconText(sectionIcon(section_)));

  // The right limit for whatever is drawn next. In an item 216 wide it starts at 202; a count 14
  // wide is drawn from 188 and moves the limit to 180. The label starts at 46, so it has 134
  // pixels before it is elided and cannot run into the count.
  int right = width() - 14;
  if (count_) {
    QFont countFont = font();
    countFont.setPixelSize(13);
    painter.setFont(countFont);
    painter.setPen(palette::muted);
    const QString count = countText();
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    painter.drawText(QRect(right - countWidth, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight, count);
    right -= countWidth + 8;
  }

  QFont labelFont = font();
  labelFont.setPixelSize(14);
  labelFont.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
  painter.setFont(labelFont);
  painter.setPen(selected_ ? palette::text : palette::muted);
  const int left = icon.right() + 13;
  painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, right - left));
}

// The click handlers keep a reference to actions, which must therefore outlive the sidebar; select
// is copied into each item's handler.
Sidebar::Sidebar(Actions& actions, std::function<void(Section)> select, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("sidebar"));
  setProperty("surface", QStringLiteral("sidebar"));
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 20, 16, 20);
  column->setSpacing(2);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  header->addWidget(new TolkaWordmark(26), 1, Qt::AlignLeft | Qt::AlignVCenter);
  auto* help = new QPushButton(iconText(Icon::helpOutline));
  help->setObjectName(QStringLiteral("help"));
  help->setProperty("role", QStringLiteral("icon"));
  help->setFont(iconFont(22));
  help->setStyleSheet(QStringLiteral("font-size: 22px;"));
  help->setToolTip(QStringLiteral("How to connect"));
  help->setAccessibleName(QStringLiteral("How to connect"));
  help->setCursor(Qt::PointingHandCursor);
  connect(help, &QPushButton::clicked, this, [&actions] { actions.dispatch(desktop::OpenGuide{}); });
  header->addWidget(help, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(20);

  // The dot beside the status line; the computer's name under the status text, both starting at
  // the same place.
  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(6, 0, 0, 0);
  statusRow->setSpacing(10);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("statusText"));
  QFont statusFont = status_->font();
  statusFont.setPixelSize(13);
  statusFont.setWeight(QFont::DemiBold);
  status_->setFont(statusFont);
  auto* dotColumn = new QVBoxLayout;
  dotColumn->setContentsMargins(0, (QFontMetrics(statusFont).height() - 8) / 2, 0, 0);
  dot_ = new QLabel;
  dot_->setObjectName(QStringLiteral("statusDot"));
  dot_->setFixedSize(8, 8);
  dotColumn->addWidget(dot_);
  dotColumn->addStretch(1);
  statusRow->addLayout(dotColumn);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(status_);
  name_ = new ElidedLabel;
  name_->setObjectName(QStringLiteral("computerName"));
  name_->setProperty("textStyle", QStringLiteral("muted"));
  name_->setStyleSheet(QStringLiteral("font-size: 12px;"));
  texts->addWidget(name_);
  statusRow->addLayout(texts, 1);
  column->addLayout(statusRow);
  column->addSpacing(18);

  // The order here is the order on screen. Sections left out get no entry in items_, and item()
  // throws for them.
  for (const Section section : {Section::all, Section::photos, Section::videos, Section::docs, Section::archives,
                                Section::other, Section::phones, Section::settings}) {
    auto* item = new NavItem(section);
    connect(item, &NavItem::clicked, this, [select, section] { select(section); });
    items_[section] = item;
    // The stretch goes in just before the phones, pushing them, the settings and the pair button
    // to the bottom.
    if (section == Section::phones) column->addStretch(1);
    column->addWidget(item);
  }
  column->addSpacing(14);

  pair_ = new QPushButton(QStringLiteral("Pair a phone"));
  pair_->setObjectName(QStringLiteral("pairPhone"));
  pair_->setProperty("role", QStringLiteral("primary"));
  pair_->setCursor(Qt::PointingHandCursor);
  setLabelIcon(pair_, Icon::qrCode, palette::onAccent);
  connect(pair_, &QPushButton::clicked, this, [&actions] { actions.dispatch(desktop::ShowPairingCode{}); });
  column->addWidget(pair_);
}

void Sidebar::render(const desktop::AppState& state, Section selected) {
  dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(css(statusColour(state.status))));
  status_->setText(statusText(state.status));
  name_->setFullText(QString::fromStdString(state.name));

  // Recounts only when the list differs from the one counted last. With no list the map is
  // emptied, so every file kind shows 0.
  if (state.files != countedFrom_) {
    countedFrom_ = state.files;
    counts_ = state.files ? desktop::countKinds(*state.files) : std::map<core::FileKind, int>{};
  }
  for (const auto& [section, item] : items_) {
    // Stays empty for a section that is neither the whole library, a file kind nor the phones, and
    // that item then shows no number.
    std::optional<int> count;
    if (section == Section::all) {
      count = state.files ? static_cast<int>(state.files->size()) : 0;
    } else if (const auto kind = sectionKind(section)) {
      const auto found = counts_.find(*kind);
      count = found == counts_.end() ? 0 : found->second;
    } else if (section == Section::phones) {
      count = static_cast<int>(state.devices.size());
    }
    item->render(section == selected, count);
  }
  // Pairing is offered only while the receiver is ready; rendering a later status switches the
  // button on or off again.
  pair_->setEnabled(state.status == desktop::ReceiverStatus::ready);
}

}  // namespace tolka::ui
