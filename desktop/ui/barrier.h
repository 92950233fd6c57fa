#pragma once
// A modal barrier over the whole window: black at 70% opacity, with one card centred on it.
// Clicks on the barrier beside the card run the barrier's action, and so does Escape; the card
// takes its own. A new card gets the keyboard.
#include <QSize>
#include <QWidget>

#include <functional>

namespace tolka::ui {

class Barrier : public QWidget {
 public:
  explicit Barrier(QWidget* parent = nullptr);

  // The card in the centre, at most maximum large (and never beyond the window with a margin):
  // as tall as it needs, or as tall as it may when its vertical size policy expands.
  // The previous card is deleted.
  void setContent(QWidget* content, QSize maximum);
  QWidget* content() const { return content_; }
  // What a click beside the card does; nothing when empty.
  void setOnBarrierClick(std::function<void()> action) { onClick_ = std::move(action); }
  // Covers the parent and places the card again.
  void cover();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeContent();
  void focusContent();

  QWidget* content_ = nullptr;
  QSize maximum_;
  std::function<void()> onClick_;
};

}  // namespace tolka::ui
