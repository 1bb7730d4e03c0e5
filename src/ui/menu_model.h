// The main window's menu as data: items by command id with their text, check mark and greyed
// state. The core changes it; the host mirrors it in the window's menu bar.
#pragma once

#include <map>
#include <string>

namespace orvolt {

class MenuModel {
 public:
  void Check(int id, bool checked) { items_[id].checked = checked; }
  void Enable(int id, bool enabled) { items_[id].greyed = !enabled; }
  void Delete(int id) { items_[id].deleted = true; }
  void SetText(int id, std::string text) { items_[id].text = std::move(text); }

  bool IsChecked(int id) const { return Find(id).checked; }
  bool IsGreyed(int id) const { return Find(id).greyed; }
  bool IsDeleted(int id) const { return Find(id).deleted; }
  std::string Text(int id) const { return Find(id).text; }

 private:
  struct Item {
    std::string text;
    bool checked = false;
    bool greyed = false;
    bool deleted = false;
  };
  const Item& Find(int id) const {
    static const Item kNone;
    auto it = items_.find(id);
    return it == items_.end() ? kNone : it->second;
  }
  std::map<int, Item> items_;
};

}  // namespace orvolt
