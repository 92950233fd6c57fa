#include "tests/support/temp_dir.h"
#include "tests/ui/screen_states.h"
#include "tests/ui/widgets/ui_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <set>

namespace tolka::ui {
namespace {

// What a person can press, tick, type into, pick or scroll: each needs a name to be found by.
bool interactive(QAccessible::Role role) {
  static const std::set<QAccessible::Role> roles = {
      QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
      QAccessible::EditableText, QAccessible::SpinBox,    QAccessible::Slider,      QAccessible::ScrollBar,
      QAccessible::ListItem,   QAccessible::List,         QAccessible::MenuItem,    QAccessible::PageTab,
      QAccessible::ButtonMenu, QAccessible::ButtonDropDown, QAccessible::Link};
  return roles.contains(role);
}

// A character of the icon font's private range, which a screen reader would spell out.
bool hasIconCodePoint(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

QString describe(QAccessibleInterface* node) {
  QString path;
  for (QAccessibleInterface* at = node; at; at = at->parent()) {
    const QObject* object = at->object();
    const QString name = object && !object->objectName().isEmpty() ? object->objectName()
                         : object                                   ? QString::fromLatin1(object->metaObject()->className())
                                                                    : QStringLiteral("item");
    path.prepend(QStringLiteral("/") + name);
    if (object && object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
  }
  return path + QStringLiteral(" (role %1)").arg(int(node->role()));
}

// Walks every screen state and collects what a screen reader could not read.
class AccessibilityWalk : public test::ScreenSink {
 public:
  void screen(const QString& name, QWidget& window) override {
    // Hidden widgets tell readers nothing: the window is on screen while it is read.
    if (!window.isVisible()) window.show();
    QApplication::processEvents();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr) << name.toStdString();
    // A top window is a window (or a dialog or menu), never a filler.
    EXPECT_NE(root->role(), QAccessible::Client) << name.toStdString();
    named_ = 0;
    walk(name, root, 0);
    // A walk that saw nothing to press would pass whatever the window holds.
    EXPECT_GT(named_, 0) << name.toStdString() << ": no named control found";
    ++screens;
  }
  void dialog(const QString& name, QWidget& window, QWidget& dialog) override {
    screen(name, window);
    dialog.show();
    screen(name + QStringLiteral(" (dialog)"), dialog);
    dialog.hide();
  }
  void picture(const QString&, const QImage&) override {}

  std::vector<std::string> problems;
  std::set<QString> listItems;
  std::set<QString> controls;
  int screens = 0;

 private:
  void walk(const QString& screen, QAccessibleInterface* node, int depth) {
    ASSERT_LT(depth, 60) << "the tree loops at " << describe(node).toStdString();
    if (node->state().invisible) return;
    const QString name = node->text(QAccessible::Name);
    const QString description = node->text(QAccessible::Description);
    if (hasIconCodePoint(name) || hasIconCodePoint(description)) {
      problems.push_back(screen.toStdString() + ": icon character read out at " + describe(node).toStdString());
    }
    if (interactive(node->role())) {
      if (name.trimmed().isEmpty()) {
        problems.push_back(screen.toStdString() + ": unnamed " + describe(node).toStdString());
      } else {
        ++named_;
      }
      (node->role() == QAccessible::ListItem ? listItems : controls).insert(name);
    }
    for (int index = 0; index < node->childCount(); ++index) {
      if (QAccessibleInterface* child = node->child(index)) walk(screen, child, depth + 1);
    }
  }

  int named_ = 0;
};

TEST(Accessibility, EveryScreenStateNamesEveryControlAndReadsNoIconCharacters) {
  test::TempDir scratch;
  AccessibilityWalk walk;
  test::renderScreenStates(walk, scratch.path());
  EXPECT_GT(walk.screens, 40);
  for (const auto& problem : walk.problems) ADD_FAILURE() << problem;
  // The grid's files are items a reader lists by name, emoji and all.
  EXPECT_TRUE(walk.listItems.contains(QStringLiteral("🎉 Party 2024.jpg")));
  // Sections are read with their counts, as they are seen.
  EXPECT_TRUE(std::any_of(walk.controls.begin(), walk.controls.end(),
                          [](const QString& name) { return name.startsWith(QStringLiteral("Photos, ")); }));
}

}  // namespace
}  // namespace tolka::ui
