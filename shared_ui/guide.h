#pragma once
// The setup walkthrough: pages side by side with a picture each, dots, Back and Next. It knows
// nothing of the controller: its steps, last label and the two actions come from outside.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace tolka::ui {

enum class GuideArt { install, wifi, pair, send };

struct GuideStep {
  GuideArt art;
  QString title;
  QString body;
};

// One pill per step; the current one long and in the accent colour. Width and colour follow the
// current step by an animation.
class Dots : public QWidget {
 public:
  explicit Dots(int count, QWidget* parent = nullptr);
  void setCurrent(int index);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  int current_ = 0;
  qreal position_ = 0;  // where the long pill is drawn, between two steps while moving
  QVariantAnimation* move_;
};

// A phone, a middle item and a computer in a row, drawn for one step.
class Scene : public QWidget {
 public:
  explicit Scene(GuideArt art, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GuideArt art_;
};

class SetupGuide : public QWidget {
 public:
  SetupGuide(std::vector<GuideStep> steps, QString lastLabel, std::function<void()> finish,
             std::function<void()> close, QWidget* parent = nullptr);

  int current() const { return current_; }
  int count() const { return static_cast<int>(steps_.size()); }
  // Moves to a page, animated; indexes outside the pages are ignored.
  void goTo(int index);
  void setLastLabel(const QString& label);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCurrent();
  void followScroll();
  void settleDrag();
  void fitPages();
  // Scrolls the pages without the current page following.
  void scrollTo(int position);
  int pageWidth() const;

  std::vector<GuideStep> steps_;
  QString lastLabel_;
  std::function<void()> finish_;
  std::function<void()> close_;
  int current_ = 0;
  QPushButton* skip_;
  QScrollArea* pages_;
  std::vector<QScrollArea*> pageWidgets_;
  Dots* dots_;
  QPushButton* back_;
  QPushButton* next_;
  QVariantAnimation* slide_;
  bool scrolling_ = false;
  int dragStartX_ = -1;
  int dragStartValue_ = 0;
};

}  // namespace tolka::ui
