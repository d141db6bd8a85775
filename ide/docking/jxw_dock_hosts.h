// The host windows docking makes on the fly: a tab host holds windows as the tabs of a tab
// widget, a side-by-side host holds them next to each other. Each carries a number for the
// layout store; its caption joins the captions of its visible windows.
#pragma once

#include <QDockWidget>
#include <QRect>
#include <utility>
#include <vector>

class QSplitter;
class QTabWidget;

namespace jx::ide {

class DockingLib;
class DockCaptionBar;

class TabDockHost final : public QDockWidget {
 public:
  TabDockHost(DockingLib* lib, QWidget* parent);

  QTabWidget* Pages() const { return pages_; }
  // The host's number (its tab widget's tag); a host made by a restore also carries it as its
  // own tag, which FindTabHost compares.
  int PageTag() const { return page_tag_; }
  void SetPageTag(int tag) { page_tag_ = tag; }
  int FormTag() const { return form_tag_; }
  void SetFormTag(int tag) { form_tag_ = tag; }

  std::vector<QDockWidget*> Clients() const;
  // The windows whose tabs are shown. A tab widget hides every page but the active one, so a
  // window's own hidden state says nothing here: its tab does.
  int VisibleClientCount() const;
  bool HasClient(const QDockWidget* w) const;
  bool ClientShown(const QDockWidget* w) const;
  // Shows or hides W's tab (a window closed by the user, or shown again).
  void SetClientShown(QDockWidget* w, bool shown);
  // Adds W as the last tab (without asking the host's rules); a shown one becomes the active tab.
  void AddClient(QDockWidget* w, bool visible);
  // Takes W out of the tabs; it is left hidden in the main window's keeping until it is placed
  // elsewhere. Returns whether its tab was shown.
  bool RemoveClient(QDockWidget* w);
  // Whether CLIENT may become a tab: a dockable form, not here yet, not refused by the form of
  // the active tab.
  bool CanDock(QDockWidget* client) const;
  // The caption: the captions of the windows whose tabs are shown, other than EXCEPT, joined by
  // ", ".
  void UpdateCaption(const QWidget* except = nullptr);
  // Shows W's tab and makes it the active one.
  void ShowClient(QDockWidget* w);
  DockCaptionBar* CaptionBar() const { return caption_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TabChanged(int index);

  DockingLib* lib_;
  QTabWidget* pages_;
  DockCaptionBar* caption_;
  int page_tag_ = 0;
  int form_tag_ = 0;
  QPoint tab_press_;
  int tab_pressed_ = -1;
};

class ConjoinDockHost final : public QDockWidget {
 public:
  ConjoinDockHost(DockingLib* lib, QWidget* parent);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // The windows side by side, in order.
  std::vector<QDockWidget*> Clients() const;
  int VisibleClientCount() const;
  bool HasClient(const QDockWidget* w) const;
  // Puts W on SIDE (1 top, 2 bottom, 3 left, 4 right; others: after the rest) of BESIDE (null:
  // of all the windows).
  void AddClient(QDockWidget* w, bool visible, int side, QDockWidget* beside);
  // As TabDockHost::RemoveClient.
  bool RemoveClient(QDockWidget* w);
  // W's place among the windows: its rectangle in the host's own area (below its caption bar),
  // whatever splitter inside the host holds it.
  QRect PlaceOf(const QDockWidget* w) const;
  // Puts W back at the PLACE the layout kept for it (see PlaceOf) and arranges every window
  // whose place is known again, so the windows stand in the order and direction their places
  // give, whichever of them comes back first.
  void PlaceClient(QDockWidget* w, bool visible, const QRect& place);
  // The window at POINT (host coordinates), null when none.
  QDockWidget* ClientAt(QPoint point) const;
  void UpdateCaption(const QWidget* except = nullptr);
  DockCaptionBar* CaptionBar() const { return caption_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Builds the splitters anew from the places of the windows.
  void Rearrange();

  DockingLib* lib_;
  QSplitter* root_;
  DockCaptionBar* caption_;
  int tag_ = 0;
  // The places a restore gave the windows (see PlaceClient).
  std::vector<std::pair<QDockWidget*, QRect>> places_;
};

}  // namespace jx::ide
