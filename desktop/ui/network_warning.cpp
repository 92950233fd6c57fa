/*
 * Builds the banner for one network problem: a title naming the network, a piece of advice and two
 * buttons. The problem's fixedByPrivate flag picks the advice, the label of the first button and
 * the settings command it starts, so that the three agree. Opening the settings leaves the banner
 * as it is. “Not now” dispatches the banner's own copy of the problem, and nothing here takes the
 * banner away.
 */
#include "desktop/ui/network_warning.h"

#include "core/log.h"
#include "desktop/platform/wording.h"
#include "desktop/ui/actions.h"
#include "shared_ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolka::ui {

namespace {

// Starts the program detached, so that it goes on running after this one ends. A failed start
// leaves a log line and nothing on the screen.
void startSettings(const desktop::SettingsCommand& command) {
  QStringList arguments;
  for (const auto& argument : command.arguments) arguments << QString::fromStdString(argument);
  if (!QProcess::startDetached(QString::fromStdString(command.program), arguments)) {
    core::logger(core::LogArea::network).warn("Could not start {}", command.program);
  }
}

}  // namespace

QString networkWarningTitle(const desktop::NetworkProblem& problem) {
  return QStringLiteral("Phones can’t reach this PC on “") + QString::fromStdString(problem.networkName) +
         QStringLiteral("”");
}

// The parameter is moved into problem_ before the body runs, so the body has to read problem_ and
// not problem.
NetworkWarning::NetworkWarning(Actions& actions, desktop::NetworkProblem problem, QWidget* parent)
    : QFrame(parent), problem_(std::move(problem)) {
  setObjectName(QStringLiteral("networkWarning"));
  setProperty("surface", QStringLiteral("banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(20, 18, 20, 14);
  row->setSpacing(16);
  row->addWidget(iconLabel(Icon::wifiOff, 28, palette::warning), 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* title = new QLabel(networkWarningTitle(problem_));
  title->setObjectName(QStringLiteral("warningTitle"));
  setTextStyle(title, TextStyle::mediumTitle);
  title->setWordWrap(true);
  column->addWidget(title);
  const bool fixedByPrivate = problem_.fixedByPrivate;
  const std::string body = fixedByPrivate ? desktop::publicNetworkAdvice(problem_.networkName)
                                          : desktop::firewallAdvice(problem_.networkName);
  auto* text = new QLabel(QString::fromStdString(body));
  text->setObjectName(QStringLiteral("warningBody"));
  setTextStyle(text, TextStyle::muted);
  text->setWordWrap(true);
  column->addWidget(text);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  auto* open = new QPushButton(fixedByPrivate ? QStringLiteral("Open network settings")
                                              : QStringLiteral("Open firewall settings"));
  open->setObjectName(QStringLiteral("openSettings"));
  open->setProperty("role", QStringLiteral("primary"));
  open->setCursor(Qt::PointingHandCursor);
  // The flag is captured by value, since the local variable is gone by the time of a click.
  connect(open, &QPushButton::clicked, this, [fixedByPrivate] {
    startSettings(fixedByPrivate ? desktop::networkSettingsCommand() : desktop::firewallSettingsCommand());
  });
  auto* later = new QPushButton(QStringLiteral("Not now"));
  later->setObjectName(QStringLiteral("notNow"));
  later->setProperty("role", QStringLiteral("quiet"));
  later->setCursor(Qt::PointingHandCursor);
  // Banners for different networks carry the same buttons; the title as description lets a screen
  // reader tell them apart.
  later->setAccessibleDescription(title->text());
  open->setAccessibleDescription(title->text());
  // actions is captured by reference, so it has to outlive the banner.
  connect(later, &QPushButton::clicked, this, [&actions, this] { actions.dispatch(desktop::PutAsideNetworkWarning{problem_}); });
  buttons->addWidget(open);
  buttons->addWidget(later);
  buttons->addStretch(1);
  column->addLayout(buttons);
  row->addLayout(column, 1);
}

}  // namespace tolka::ui
