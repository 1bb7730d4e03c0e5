// The main window's menu as data: the ORVOLT tree (popups, command items with ids, separators,
// texts with '&' accelerators) loaded from resources/menus, and the check, grey, enable, delete
// and set-text operations by command id. The core changes it from any thread; the host mirrors
// it in the window's menu bar through the MenuSource view. Operations on an id the tree lacks do
// nothing; queries on one answer false or "".
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_source.h"

namespace orvolt {

// The text form of resources/menus/orvolt_menu.inc; nullopt when malformed (bad indentation,
// unknown keyword, unquoted text, a command id used twice, a popup without items).
std::optional<std::vector<MenuNode>> ParseMenu(std::string_view text);

class MenuModel final : public MenuSource {
 public:
  MenuModel();  // the ORVOLT menu
  explicit MenuModel(std::vector<MenuNode> bar);

  void Check(int id, bool checked);
  void Enable(int id, bool enabled);
  void Delete(int id);
  void SetText(int id, std::string text);

  bool Has(int id) const;
  bool IsChecked(int id) const;
  bool IsGreyed(int id) const;
  bool IsDeleted(int id) const;
  std::string Text(int id) const;

  std::vector<MenuNode> Snapshot() const override;
  void SetChangeListener(std::function<void()> listener) override;

 private:
  template <typename Change>
  void Modify(int id, Change change);
  const MenuNode* Find(int id) const;

  mutable std::mutex mutex_;
  std::vector<MenuNode> bar_;
  std::function<void()> listener_;
};

}  // namespace orvolt
