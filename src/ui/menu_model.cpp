/*
 * Parses the indented menu text into a tree of nodes and keeps that tree for use by several
 * threads at once. The default constructor parses the compiled-in text and ends the program if it
 * is malformed, while the other takes a ready tree. Changes by id go through Modify, which edits
 * under the mutex and calls the listener after releasing it, provided something really changed.
 * Queries lock, look the id up with Find and return values, so no pointer into the tree leaves the
 * lock.
 */
#include "ui/menu_model.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <utility>

namespace orvolt {
namespace {

// The included file stands as the initialiser itself, so it must hold nothing but string literals,
// without a closing semicolon.
constexpr std::string_view kOrvoltMenuText =
#include "../../resources/menus/orvolt_menu.inc"
    ;

// Depth-first search in menu order. Popups and separators are passed over whatever their id holds;
// only commands match. The pointer lasts until the list that holds the node changes.
MenuNode* FindIn(std::vector<MenuNode>& nodes, int id) {
  for (MenuNode& node : nodes) {
    if (node.kind == MenuNode::Kind::Command && node.id == id) return &node;
    if (MenuNode* found = FindIn(node.children, id)) return found;
  }
  return nullptr;
}

// `"text"` at the start of rest, with no quote inside; the text goes to out.
bool QuotedText(std::string_view rest, std::string& out) {
  // The size test comes first: front() on an empty view is undefined, and a lone quote would
  // otherwise count as both the opening and the closing one.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
  rest = rest.substr(1, rest.size() - 2);
  if (rest.find('"') != std::string_view::npos) return false;
  out = std::string(rest);
  return true;
}

bool HasEmptyPopup(const std::vector<MenuNode>& nodes) {
  for (const MenuNode& node : nodes)
    if (node.kind == MenuNode::Kind::Popup && (node.children.empty() || HasEmptyPopup(node.children)))
      return true;
  return false;
}

}  // namespace

std::optional<std::vector<MenuNode>> ParseMenu(std::string_view text) {
  std::vector<MenuNode> bar;
  // The chain of open popups: path[d] is the list that takes entries of depth d.
  std::vector<std::vector<MenuNode>*> path{&bar};
  std::set<int> ids;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts: pos then becomes size + 1 and the loop ends.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    const size_t indent = line.find_first_not_of(' ');
    // Two blanks make one level, so 4 blanks mean depth 2 and 3 are refused. A tab is not counted
    // as indentation and fails below as an unknown keyword.
    if (indent % 2 != 0) return std::nullopt;
    const size_t depth = indent / 2;
    if (depth >= path.size()) return std::nullopt;
    // Drops the deeper lists before anything is added. The push_back below may move this list's
    // nodes, which would leave pointers to their children dangling.
    path.resize(depth + 1);
    line = line.substr(indent);

    MenuNode node;
    if (line == "separator") {
      if (depth == 0) return std::nullopt;
      node.kind = MenuNode::Kind::Separator;
    } else if (line.starts_with("popup ")) {
      node.kind = MenuNode::Kind::Popup;
      if (!QuotedText(line.substr(6), node.text)) return std::nullopt;
    } else if (line.starts_with("item ")) {
      line = line.substr(5);
      const size_t blank = line.find(' ');
      if (blank == std::string_view::npos) return std::nullopt;
      auto [ptr, ec] = std::from_chars(line.data(), line.data() + blank, node.id);
      // The number must fill the whole space up to the blank, so "12x" is refused, as are zero,
      // negative and repeated ids.
      if (ec != std::errc() || ptr != line.data() + blank || node.id <= 0 || !ids.insert(node.id).second)
        return std::nullopt;
      if (!QuotedText(line.substr(blank + 1), node.text)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    std::vector<MenuNode>& list = *path[depth];
    list.push_back(std::move(node));
    if (list.back().kind == MenuNode::Kind::Popup) path.push_back(&list.back().children);
  }
  // A popup is known to be empty only when the lines after it have been read, so this test waits
  // for the whole tree.
  if (bar.empty() || HasEmptyPopup(bar)) return std::nullopt;
  return bar;
}

MenuModel::MenuModel() {
  auto bar = ParseMenu(kOrvoltMenuText);
  if (!bar) std::abort();  // the compiled-in menu is checked by the tests
  bar_ = std::move(*bar);
}

MenuModel::MenuModel(std::vector<MenuNode> bar) : bar_(std::move(bar)) {}

// Change edits the node and returns whether it altered anything; false ends the call without
// notice. The listener is copied under the lock and called outside it, because the mutex is not
// recursive and a listener that calls Snapshot would otherwise deadlock.
template <typename Change>
void MenuModel::Modify(int id, Change change) {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    MenuNode* node = FindIn(bar_, id);
    if (!node || !change(*node)) return;
    listener = listener_;
  }
  if (listener) listener();
}

void MenuModel::Check(int id, bool checked) {
  // exchange returns the old value, so setting the same state again does not call the listener.
  Modify(id, [&](MenuNode& n) { return std::exchange(n.checked, checked) != checked; });
}

void MenuModel::Enable(int id, bool enabled) {
  Modify(id, [&](MenuNode& n) { return std::exchange(n.greyed, !enabled) != !enabled; });
}

void MenuModel::Delete(int id) {
  // Deleting sets a flag and leaves the node in the tree, so Has stays true and Text still answers
  // for it.
  Modify(id, [&](MenuNode& n) { return !std::exchange(n.deleted, true); });
}

void MenuModel::SetText(int id, std::string text) {
  Modify(id, [&](MenuNode& n) {
    if (n.text == text) return false;
    n.text = std::move(text);
    return true;
  });
}

// Takes no lock itself: callers hold mutex_ already, and must keep it for as long as they use the
// pointer. The cast lets FindIn serve const methods; the node comes back const.
const MenuNode* MenuModel::Find(int id) const {
  return FindIn(const_cast<std::vector<MenuNode>&>(bar_), id);
}

bool MenuModel::Has(int id) const {
  std::lock_guard lock(mutex_);
  return Find(id) != nullptr;
}

bool MenuModel::IsChecked(int id) const {
  std::lock_guard lock(mutex_);
  const MenuNode* n = Find(id);
  return n && n->checked;
}

bool MenuModel::IsGreyed(int id) const {
  std::lock_guard lock(mutex_);
  const MenuNode* n = Find(id);
  return n && n->greyed;
}

bool MenuModel::IsDeleted(int id) const {
  std::lock_guard lock(mutex_);
  const MenuNode* n = Find(id);
  return n && n->deleted;
}

std::string MenuModel::Text(int id) const {
  std::lock_guard lock(mutex_);
  const MenuNode* n = Find(id);
  return n ? n->text : std::string();
}

std::vector<MenuNode> MenuModel::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy is complete before the lock is released, so the caller owns a consistent tree.
  return bar_;
}

void MenuModel::SetChangeListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace orvolt
