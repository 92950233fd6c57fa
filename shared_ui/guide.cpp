/*
 * Shows a step-by-step guide whose pages lie side by side in one wide strip, seen through a scroll
 * area one page wide. Buttons, arrow keys and sideways swipes call goTo, which sets current_,
 * refreshes buttons and dots, then slides the scroll bar to the page. A drag runs the other way:
 * it moves the bar, followScroll derives current_ from it, and settleDrag ends by calling goTo.
 * The scrolling_ flag keeps the two directions from feeding each other. Page offsets are multiples
 * of pageWidth(), so fitPages resizes pages and strip whenever the viewport changes size.
 */
#include "shared_ui/guide.h"

#include "shared_ui/logo.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolka::ui {

namespace {

constexpr int slideMs = 280;
constexpr int dotsMs = 200;
constexpr int dotHeight = 8;
// Equal to dotHeight, so a dot at rest is a circle and only the current one stretches into a pill.
constexpr int dotShort = 8;
constexpr int dotLong = 22;
constexpr int dotGap = 8;
constexpr int sceneHeight = 150;
constexpr int pageMaxWidth = 420;
constexpr int pageMargin = 16;
// A drag further than this share of a page turns it; a shorter one springs back.
constexpr qreal turnShare = 0.2;

// Blends each channel linearly: amount 0 gives `from`, 1 gives `to`. Alpha is not carried over, so
// the result is opaque.
QColor mix(const QColor& from, const QColor& to, qreal amount) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                          from.greenF() + (to.greenF() - from.greenF()) * amount,
                          from.blueF() + (to.blueF() - from.blueF()) * amount);
}

// What sits on the phone, between the two and on the computer for one step.
struct Item {
  // A `none` item paints nothing; `mark` ignores glyph and colour, which is why artOf fills them
  // with placeholders.
  enum Kind { none, mark, icon } kind = none;
  qreal size = 0;
  Icon glyph = Icon::add;
  QColor colour;
};

struct Art {
  Item phone;
  Item middle;
  Item computer;
};

Art artOf(GuideArt art) {
  using enum GuideArt;
  switch (art) {
    case install:
      return {{Item::mark, 34, Icon::add, {}},
              {Item::icon, 32, Icon::add, palette::muted},
              {Item::mark, 44, Icon::add, {}}};
    // The phone and computer items stay default, of kind none, so both screens are drawn blank.
    case wifi: return {{}, {Item::icon, 56, Icon::wifi, palette::accent}, {}};
    case pair:
      return {{Item::icon, 32, Icon::qrCodeScanner, palette::accent},
              {Item::icon, 30, Icon::arrowForward, palette::muted},
              {Item::icon, 52, Icon::qrCode, palette::text}};
    case send:
      return {{Item::icon, 28, Icon::photoLibrary, palette::text},
              {Item::icon, 44, Icon::syncAlt, palette::accent},
              {Item::icon, 40, Icon::folder, palette::text}};
  }
  // Reached only by a value outside the cases above; it gives a picture of two empty devices.
  return {};
}

void paintItem(QPainter& painter, const Item& item, const QPointF& centre) {
  const QRectF box(centre.x() - item.size / 2, centre.y() - item.size / 2, item.size, item.size);
  if (item.kind == Item::mark) paintTolkaMark(painter, box);
  if (item.kind == Item::icon) {
    // The size is in the scene's unscaled units; the painter's transform shrinks the glyph
    // together with the devices.
    painter.setFont(iconFont(static_cast<int>(item.size)));
    painter.setPen(item.colour);
    painter.drawText(box, Qt::AlignCenter, iconText(item.glyph));
  }
}

// A device outline: raised surface, a 2-wide outline border and a dark screen 5 in.
QRectF paintDevice(QPainter& painter, const QRectF& body, qreal radius, qreal screenRadius) {
  painter.setPen(QPen(palette::outline, 2));
  painter.setBrush(palette::raised);
  // A pen 2 wide is centred on its path, so insetting by 1 keeps the whole border inside `body`.
  painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius, radius);
  const QRectF screen = body.adjusted(5, 5, -5, -5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette::background);
  painter.drawRoundedRect(screen, screenRadius, screenRadius);
  return screen;
}

// Units of the unscaled scene, whose floor is at sceneHeight. The phone takes 116 of the 150, the
// monitor on its base 96 + 10 = 106.
constexpr qreal phoneWidth = 66, phoneHeight = 116;
constexpr qreal monitorWidth = 150, monitorHeight = 96, baseWidth = 178, baseHeight = 10;
constexpr qreal middleGap = 24, middleLift = 40;

// Counts the base rather than the monitor, as it is the wider of the two. For the wifi picture: 66
// + 24 + 56 + 24 + 178 = 348.
qreal naturalWidth(const Art& art) { return phoneWidth + middleGap + art.middle.size + middleGap + baseWidth; }

QLabel* centred(const QString& text, TextStyle style) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  setTextStyle(label, style);
  return label;
}

// One step: the picture, the title and the body, centred, scrolling when space is short.
QScrollArea* page(const GuideStep& step) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("guidePage"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Centred both ways: stretches around a column of at most 420.
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(pageMargin, 0, pageMargin, 0);
  outer->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* content = new QWidget;
  content->setMaximumWidth(pageMaxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The factor of 100 against 1 on either side gives the column nearly all the width until it
  // reaches pageMaxWidth; the stretches then share what is left.
  row->addWidget(content, 100);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(new Scene(step.art));
  column->addSpacing(10);
  auto* title = centred(step.title, TextStyle::smallHeadline);
  title->setObjectName(QStringLiteral("guideTitle"));
  column->addWidget(title);
  // Rich text only for the line height; the texts themselves are plain.
  auto* body = centred(QStringLiteral("<p style=\"line-height:145%\">%1</p>").arg(step.body.toHtmlEscaped()),
                       TextStyle::bodyLarge);
  // fitPages finds the label by this name, so the two must change together.
  body->setObjectName(QStringLiteral("guideBody"));
  // The step's text was escaped when the paragraph was built, so characters such as < and & show
  // as typed.
  body->setTextFormat(Qt::RichText);
  // Below the title, however tall the label is made.
  body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  body->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette::muted)));
  column->addWidget(body);
  scroll->setWidget(holder);
  return scroll;
}

}  // namespace

Dots::Dots(int count, QWidget* parent) : QWidget(parent), count_(count), move_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("dots"));
  setFixedSize(sizeHint());
  // setCurrent writes the name only when the index changes, so the starting one is set here.
  setAccessibleName(QStringLiteral("Step 1 of %1").arg(count_));
  connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    position_ = value.toReal();
    update();
  });
}

// One long pill plus a short dot and a gap for each further step: 4 steps need 22 + 3 * 16 = 70.
QSize Dots::sizeHint() const { return {dotLong + std::max(0, count_ - 1) * (dotShort + dotGap), dotHeight}; }

// Retargets a running move from wherever position_ has got to, so quick page turns do not make the
// pill jump. A duration of 0 places it at once.
void Dots::setCurrent(int index) {
  if (index == current_) return;
  current_ = index;
  setAccessibleName(QStringLiteral("Step %1 of %2").arg(index + 1).arg(count_));
  move_->stop();
  const int duration = animationDuration(dotsMs);
  if (duration == 0) {
    position_ = index;
    update();
    return;
  }
  move_->setDuration(duration);
  move_->setStartValue(position_);
  move_->setEndValue(qreal(index));
  move_->start();
}

void Dots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  qreal x = 0;
  for (int index = 0; index < count_; ++index) {
    // 1 for the current pill, 0 for the others, in between while moving.
    const qreal share = std::max(0.0, 1.0 - std::abs(position_ - index));
    const qreal width = dotShort + (dotLong - dotShort) * share;
    painter.setBrush(mix(palette::outline, palette::accent, share));
    painter.drawRoundedRect(QRectF(x, 0, width, dotHeight), dotHeight / 2.0, dotHeight / 2.0);
    x += width + dotGap;
  }
}

Scene::Scene(GuideArt art, QWidget* parent) : QWidget(parent), art_(art) {
  setObjectName(QStringLiteral("scene"));
  setFixedHeight(sceneHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Scene::sizeHint() const { return {static_cast<int>(std::ceil(naturalWidth(artOf(art_)))), sceneHeight}; }

void Scene::paintEvent(QPaintEvent*) {
  const Art art = artOf(art_);
  const qreal natural = naturalWidth(art);
  // Shrinks to fit but never enlarges: the wifi picture, 348 wide, is drawn at half size in a
  // width of 174 and at full size from 348 up. The translation then centres what is left over.
  const qreal scale = std::min({1.0, width() / natural, height() / qreal(sceneHeight)});
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate((width() - natural * scale) / 2, (height() - sceneHeight * scale) / 2);
  painter.scale(scale, scale);
  const qreal bottom = sceneHeight;

  const QRectF phone(0, bottom - phoneHeight, phoneWidth, phoneHeight);
  const QRectF phoneScreen = paintDevice(painter, phone, 16, 11);
  paintItem(painter, art.phone, phoneScreen.center());

  // QRectF::right() is exactly left plus width, here 66, so the middle item starts at 90.
  const qreal middleLeft = phone.right() + middleGap;
  paintItem(painter, art.middle,
            QPointF(middleLeft + art.middle.size / 2, bottom - middleLift - art.middle.size / 2));

  const qreal baseLeft = middleLeft + art.middle.size + middleGap;
  const QRectF base(baseLeft, bottom - baseHeight, baseWidth, baseHeight);
  // The monitor stands centred on its base: with the wifi picture the base spans 170 to 348 and
  // the monitor 184 to 334.
  const QRectF monitor(base.center().x() - monitorWidth / 2, base.top() - monitorHeight, monitorWidth, monitorHeight);
  const QRectF monitorScreen = paintDevice(painter, monitor, 10, 5);
  paintItem(painter, art.computer, monitorScreen.center());
  // The base bar, its lower corners rounded.
  QPainterPath bar;
  bar.addRoundedRect(base, 8, 8);
  bar.addRect(QRectF(base.left(), base.top(), base.width(), base.height() / 2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette::outline);
  // Without simplified() the overlap of the two shapes would stay unfilled, because a path fills
  // by the odd-even rule by default.
  painter.drawPath(bar.simplified());
}

// Both callbacks must hold a callable, since an empty std::function throws when called. The steps
// are moved into steps_, so the body reads only the member.
SetupGuide::SetupGuide(std::vector<GuideStep> steps, QString lastLabel, std::function<void()> finish,
                       std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      steps_(std::move(steps)),
      lastLabel_(std::move(lastLabel)),
      finish_(std::move(finish)),
      close_(std::move(close)),
      slide_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("setupGuide"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(12);

  skip_ = new QPushButton(QStringLiteral("Skip"));
  skip_->setObjectName(QStringLiteral("skip"));
  skip_->setProperty("role", QStringLiteral("quiet"));
  skip_->setCursor(Qt::PointingHandCursor);
  // None of the buttons takes focus, so after a click the arrow keys still reach keyPressEvent.
  skip_->setFocusPolicy(Qt::NoFocus);
  // Hidden on the last page without giving up its place, so the pages stay put.
  QSizePolicy keep = skip_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  skip_->setSizePolicy(keep);
  connect(skip_, &QPushButton::clicked, this, [this] { close_(); });
  column->addWidget(skip_, 0, Qt::AlignRight);

  pages_ = new QScrollArea;
  pages_->setObjectName(QStringLiteral("guidePages"));
  pages_->setFrameShape(QFrame::NoFrame);
  // The bars are only hidden; the horizontal one still holds the strip's position and is what the
  // slide and drags move.
  pages_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pages_->setFocusPolicy(Qt::NoFocus);
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  // No margins or gaps, so page i starts exactly at i * pageWidth(), as goTo and followScroll
  // assume.
  row->setSpacing(0);
  for (const auto& step : steps_) {
    auto* one = page(step);
    pageWidgets_.push_back(one);
    row->addWidget(one);
  }
  // The strip is not made resizable with the viewport; fitPages gives it its size.
  pages_->setWidget(strip);
  // Drags on any page turn the pages.
  pages_->viewport()->installEventFilter(this);
  // The pages cover the outer viewport, so mouse and wheel events over a page arrive at that
  // page's own viewport.
  for (auto* one : pageWidgets_) one->viewport()->installEventFilter(this);
  connect(pages_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
  column->addWidget(pages_, 1);

  dots_ = new Dots(count());
  column->addWidget(dots_, 0, Qt::AlignHCenter);

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton(QStringLiteral("Back"));
  back_->setObjectName(QStringLiteral("back"));
  back_->setProperty("role", QStringLiteral("quiet"));
  back_->setCursor(Qt::PointingHandCursor);
  back_->setFocusPolicy(Qt::NoFocus);
  connect(back_, &QPushButton::clicked, this, [this] { goTo(current_ - 1); });
  buttons->addWidget(back_);
  buttons->addStretch(1);
  next_ = new QPushButton;
  next_->setObjectName(QStringLiteral("next"));
  next_->setProperty("role", QStringLiteral("primary"));
  next_->setCursor(Qt::PointingHandCursor);
  next_->setFocusPolicy(Qt::NoFocus);
  connect(next_, &QPushButton::clicked, this, [this] {
    if (current_ + 1 < count()) {
      goTo(current_ + 1);
    } else {
      finish_();
    }
  });
  buttons->addWidget(next_);
  column->addLayout(buttons);

  slide_->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { scrollTo(value.toInt()); });
  // Comes last because it touches the buttons and the dots, which must exist by then.
  showCurrent();
}

// An index outside the steps is ignored, so callers may pass current_ - 1 or + 1 at either end.
// The current page is not skipped: settleDrag relies on that to spring a short drag back.
void SetupGuide::goTo(int index) {
  if (index < 0 || index >= count()) return;
  // Set before the slide starts, so a second key press during it counts from the page being
  // approached.
  current_ = index;
  showCurrent();
  slide_->stop();
  const int target = index * pageWidth();
  const int duration = animationDuration(slideMs);
  if (duration == 0) {
    scrollTo(target);
    return;
  }
  slide_->setDuration(duration);
  // Starts from the live position, so interrupting a slide continues smoothly.
  slide_->setStartValue(pages_->horizontalScrollBar()->value());
  slide_->setEndValue(target);
  slide_->start();
}

void SetupGuide::setLastLabel(const QString& label) {
  if (label == lastLabel_) return;
  lastLabel_ = label;
  showCurrent();
}

// With a single step the first page is also the last: Skip and Back are hidden and the button
// carries lastLabel_.
void SetupGuide::showCurrent() {
  const bool last = current_ + 1 == count();
  skip_->setVisible(!last);
  back_->setVisible(current_ > 0);
  next_->setText(last ? lastLabel_ : QStringLiteral("Next"));
  dots_->setCurrent(current_);
}

void SetupGuide::scrollTo(int position) {
  // setValue calls followScroll before it returns, so the flag has to be up around exactly this
  // call.
  scrolling_ = true;
  pages_->horizontalScrollBar()->setValue(position);
  scrolling_ = false;
}

void SetupGuide::followScroll() {
  // Moves of our own already named their page; only the user's drags are followed here.
  if (scrolling_ || slide_->state() == QAbstractAnimation::Running || pageWidth() == 0) return;
  // Rounds to the nearest page, so the dots change halfway through a drag: at a width of 420, a
  // value of 250 gives 0.6 and so page 1.
  const int visible = std::clamp(
      static_cast<int>(std::lround(pages_->horizontalScrollBar()->value() / qreal(pageWidth()))), 0, count() - 1);
  if (visible == current_) return;
  current_ = visible;
  showCurrent();
}

// Counts from the page where the drag began, because followScroll may already have moved current_.
// With pages 420 wide the limit is 84: a drag of 90 turns the page, one of 80 returns. One drag
// turns at most one page.
void SetupGuide::settleDrag() {
  const int moved = pages_->horizontalScrollBar()->value() - dragStartValue_;
  const int from = dragStartValue_ / std::max(1, pageWidth());
  int target = from;
  if (moved > pageWidth() * turnShare) target = from + 1;
  if (moved < -pageWidth() * turnShare) target = from - 1;
  goTo(std::clamp(target, 0, count() - 1));
}

int SetupGuide::pageWidth() const { return pages_->viewport()->width(); }

void SetupGuide::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Right) {
    goTo(current_ + 1);
  } else if (event->key() == Qt::Key_Left) {
    goTo(current_ - 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

void SetupGuide::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Lets the arrow keys work before anything has been clicked.
  setFocus(Qt::OtherFocusReason);
}

void SetupGuide::fitPages() {
  const int width = pageWidth();
  const int height = pages_->viewport()->height();
  for (auto* one : pageWidgets_) one->setFixedSize(width, height);
  // Every body as tall as the longest: each page's centred column is then as tall as the others,
  // and the picture and title do not move from page to page.
  std::vector<QLabel*> bodies;
  for (auto* one : pageWidgets_) bodies.push_back(one->findChild<QLabel*>(QStringLiteral("guideBody")));
  // Mirrors the margins and maximum width set in page(): 400 leaves 368 for the text, 600 gives
  // the full 420.
  const int textWidth = std::min(pageMaxWidth, width - 2 * pageMargin);
  int tallest = 0;
  for (QLabel* body : bodies) tallest = std::max(tallest, body->heightForWidth(textWidth));
  for (QLabel* body : bodies) body->setMinimumHeight(tallest);
  // Must precede scrollTo, because the scroll bar clamps values to the range the strip's size
  // gives it.
  pages_->widget()->setFixedSize(width * count(), height);
  // A running slide aims at an offset worked out from the old width, so it is dropped and the
  // current page placed directly.
  slide_->stop();
  scrollTo(current_ * width);
}

bool SetupGuide::eventFilter(QObject* watched, QEvent* event) {
  // Each page is as large as the window onto them.
  if (watched == pages_->viewport() && event->type() == QEvent::Resize) {
    fitPages();
    // Not consumed, so the viewport still handles its own resize.
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) break;
      // followScroll ignores the bar while a slide runs, so the slide must end before the drag
      // moves it.
      slide_->stop();
      // Global coordinates, because the page under the pointer moves with the drag and local ones
      // would shift with it.
      dragStartX_ = static_cast<int>(press->globalPosition().x());
      dragStartValue_ = current_ * pageWidth();
      return true;
    }
    case QEvent::MouseMove:
      if (dragStartX_ < 0) break;
    {
      const int x = static_cast<int>(static_cast<QMouseEvent*>(event)->globalPosition().x());
      // The strip follows the pointer, so the value moves the opposite way: from 420, a pointer
      // going from 500 to 400 gives 520. Set directly rather than through scrollTo, so that
      // followScroll sees it.
      pages_->horizontalScrollBar()->setValue(dragStartValue_ - (x - dragStartX_));
    }
      return true;
    case QEvent::MouseButtonRelease:
      if (dragStartX_ < 0) break;
      dragStartX_ = -1;
      settleDrag();
      return true;
    case QEvent::Wheel: {
      // A sideways swipe on a touchpad turns one page.
      const int sideways = static_cast<QWheelEvent*>(event)->angleDelta().x();
      // Purely vertical scrolling is left to the page, which scrolls when its content is too tall.
      if (sideways == 0) break;
      // One swipe sends many events; those arriving during the slide are swallowed so that they do
      // not turn further pages.
      if (slide_->state() != QAbstractAnimation::Running) goTo(current_ + (sideways < 0 ? 1 : -1));
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolka::ui
