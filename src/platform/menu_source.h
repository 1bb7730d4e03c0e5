// What a host needs of a window's menu: the tree as it stands (texts with '&' before the
// accelerator letter, ids, check marks, greyed and deleted items) and word of every change. The
// core's menu model provides it; the host mirrors it in the window's menu bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvolt {

struct MenuNode {
  enum class Kind { Command, Popup, Separator };
  Kind kind = Kind::Command;
  int id = 0;  // commands only: the command the item sends
  std::string text;
  bool checked = false;
  bool greyed = false;
  bool deleted = false;            // a deleted item is not shown at all
  std::vector<MenuNode> children;  // popups only
};

class MenuSource {
 public:
  virtual ~MenuSource() = default;
  // The bar's items with everything below them, as they are now. Safe from any thread.
  virtual std::vector<MenuNode> Snapshot() const = 0;
  // Called after every change, on the thread that made it, with no lock of the source held.
  // One listener at a time; an empty function removes it.
  virtual void SetChangeListener(std::function<void()> listener) = 0;
};

}  // namespace orvolt
