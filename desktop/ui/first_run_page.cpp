/*
 * Builds a scrolling page that explains the firewall question in numbered steps and ends in a
 * “Continue” button. The wording comes from desktop::firewallExplanation, and the constructor lays
 * everything out once. The only later event is the click, which dispatches AcknowledgeFirewall;
 * the page does not hide or close itself.
 */
#include "desktop/ui/first_run_page.h"

#include "desktop/platform/wording.h"
#include "desktop/ui/actions.h"
#include "shared_ui/logo.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

// The step's number in a small filled circle, then its text.
QWidget* step(int number, const QString& text) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("step"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* circle = new QLabel(QString::number(number));
  circle->setFixedSize(24, 24);
  circle->setAlignment(Qt::AlignCenter);
  // The radius is half of the fixed 24 by 24 size, which turns the square label into a circle.
  circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; font-size: 12px; "
                                       "font-weight: 600;")
                            .arg(css(palette::accent), css(palette::onAccent)));
  // Kept at the top so that the number stays beside the first line when the text wraps.
  layout->addWidget(circle, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setObjectName(QStringLiteral("stepText"));
  layout->addWidget(label, 1, Qt::AlignVCenter);
  return row;
}

}  // namespace

FirstRunPage::FirstRunPage(Actions& actions, QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("firstRunPage"));
  // The page follows the viewport's width, so long texts wrap instead of making it scroll
  // sideways.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(24, 48, 24, 48);
  auto* columnHolder = new QWidget;
  columnHolder->setMaximumWidth(460);
  columnHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Centred: the column takes up to 460, the two stretches share the rest.
  outer->addStretch(1);
  // In a viewport 1000 wide the margins leave 952; the column stops at 460 and each stretch gets
  // 246. At 400 wide, 352 are left and the column takes about 345 of them.
  outer->addWidget(columnHolder, 100, Qt::AlignVCenter);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(columnHolder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  const auto explanation = desktop::firewallExplanation();
  column->addWidget(new TolkaMark(72), 0, Qt::AlignLeft);
  column->addSpacing(8);
  auto* heading = wrappedLabel(QStringLiteral("One thing before we start"), TextStyle::smallHeadline);
  heading->setObjectName(QStringLiteral("firstRunHeading"));
  column->addWidget(heading);
  column->addWidget(wrappedLabel(QString::fromStdString(explanation.prompt), TextStyle::bodyLarge));
  column->addWidget(wrappedLabel(QString::fromStdString(explanation.when), TextStyle::bodyLarge));
  int number = 1;
  for (const auto& text : explanation.steps) column->addWidget(step(number++, QString::fromStdString(text)));
  column->addWidget(wrappedLabel(
      QStringLiteral("Tolka only listens on your local network and only accepts phones you have paired."),
      TextStyle::small));
  column->addSpacing(8);
  auto* next = new QPushButton(QStringLiteral("Continue"));
  next->setObjectName(QStringLiteral("continue"));
  next->setProperty("role", QStringLiteral("primary"));
  next->setCursor(Qt::PointingHandCursor);
  // actions is captured by reference, so it must outlive the page.
  connect(next, &QPushButton::clicked, this, [&actions] { actions.dispatch(desktop::AcknowledgeFirewall{}); });
  column->addWidget(next, 0, Qt::AlignLeft);
  // Done last, because a scroll area wants the page's layout in place first. It also takes
  // ownership of the page.
  setWidget(page);
}

}  // namespace tolka::ui
