// The ORVOLT menu as loaded from resources/menus, and the operations by command id.
#include "ui/menu_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvolt {
namespace {

// One line per entry: popups by text, commands as "text [id]", separators as "-".
void Outline(const std::vector<MenuNode>& nodes, std::vector<std::string>& out) {
  // Goes one level deep: a popup adds its own text and its children are not entered. A submenu
  // thus shows up as a bare title in its parent's list, and its items need a call of their own.
  for (const MenuNode& n : nodes) {
    if (n.kind == MenuNode::Kind::Separator)
      out.push_back("-");
    else if (n.kind == MenuNode::Kind::Command)
      out.push_back(n.text + " [" + std::to_string(n.id) + "]");
    else
      out.push_back(n.text);
  }
}

// A popup that is not on the bar gives an empty list, which then fails the comparison with the
// expected items and needs no separate check.
std::vector<std::string> OutlineOf(const std::vector<MenuNode>& bar, const std::string& popup) {
  std::vector<std::string> out;
  for (const MenuNode& n : bar)
    if (n.kind == MenuNode::Kind::Popup && n.text == popup) Outline(n.children, out);
  return out;
}

// The pointer refers into the caller's vector, so that vector must outlive it; this is why the
// tests keep the snapshot in a local variable. Only the given level is searched, and a command
// with the same text does not match.
const MenuNode* PopupIn(const std::vector<MenuNode>& nodes, const std::string& text) {
  for (const MenuNode& n : nodes)
    if (n.kind == MenuNode::Kind::Popup && n.text == text) return &n;
  return nullptr;
}

TEST(OrvoltMenu, BarHoldsThePopupsAndTheThreeCommandItems) {
  const MenuModel menu;
  std::vector<std::string> bar;
  Outline(menu.Snapshot(), bar);
  // The entries with an id in brackets are commands placed directly on the bar; the others open
  // popups.
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&Color Table", "&Setup", "&Options", "Com &Ports [106]",
                                           "&Mode", "&Profile Setup", "&Data Output [970]", "&Video",
                                           "&About [100]"}));
}

TEST(OrvoltMenu, PopupsHoldTheirItemsSeparatorsAndSubmenus) {
  const MenuModel menu;
  const auto bar = menu.Snapshot();
  const std::map<std::string, std::vector<std::string>> expected = {
      {"&File",
       {"Data From...", "-", "&Record Start... [15]", "&Playback... [10]", "&Copy Start... [16]", "-",
        "&Convert .Q91 Sonar File(s) To .Q9P Format... [11]",
        "&Convert .Q91 Sonar File(s) To .Q9B Format... [12]", "-", "&Save Screen... [207]", "-",
        "E&xit [18]"}},
      {"&Color Table",
       {"Norm &Hi [80]", "Norm &Lo [81]", "Gr&een [82]", "&Grey [83]", "&Rev Grey [84]", "&Brown/Yellow [85]",
        "Green/Bl&ue [86]", "Green/&Yellow [87]", "Blu&e [88]"}},
      {"&Setup",
       {"&IP Address... [205]", "-", "&Xdcr Position", "-", "&Units", "-",
        "&Automatic Filenames (.Q91) [208]", "Automatic Filename &Type", "-", "&Sound Velocity... [820]", "-",
        "&Depth Below Surface... [830]"}},
      {"&Options",
       {"&Grid [206]", "-", "Sector Size", "Beam&width", "&Beams", "-", "&Averaging", "-",
        "&Remove Background [560]", "-", "Gain &Equalization [659]", "-", "&Track Plotter [620]",
        "&Sidescan Window [621]", "&Echo Sounder Window [622]", "-", "Signal Level [690]", "-",
        "&Diagnostics [600]"}},
      {"&Mode",
       {"&Sector [400]", "&Linear [401]", "Perspecti&ve [402]", "&Profile [403]", "&Beam Test [404]"}},
      {"&Profile Setup",
       {"&Profile Point Setup [870]", "Profile &Waterfall Display [550]", "Profile Tilt Angle... [580]",
        "Display Altitude [590]", "&Grid Type"}},
      {"&Video",
       {"Open Video &Window [170]", "Change Video &Format [174]", "&Record Video Enable [173]",
        "&Video Recording Rate... [175]"}},
  };
  // Compares order and separators as well as the items, so moving an entry within its popup fails
  // here. The popup's text labels the failure.
  for (const auto& [popup, items] : expected) EXPECT_EQ(OutlineOf(bar, popup), items) << popup;

  struct Sub {
    const char* popup;
    const char* sub;
    std::vector<std::string> items;
  };
  const Sub subs[] = {
      {"&File", "Data From...", {"&Head [1]", "&File [2]"}},
      {"&Setup", "&Xdcr Position", {"&Up [200]", "&Down [201]"}},
      {"&Setup", "&Units", {"&Meters [210]", "&Feet [211]", "&Yards [212]"}},
      {"&Setup",
       "Automatic Filename &Type",
       {"Date-&Number (ddmmmyyyy-nnnn.Q91) [220]", "Date-&Time (ddmmmyyyy-hhmmss.Q91) [221]"}},
      {"&Options", "Sector Size", {"30 Deg [770]", "60 Deg [771]", "90 Deg [772]", "120 Deg [773]"}},
      {"&Options", "Beam&width", {"&Wide [750]", "Nor&mal [751]", "&Narrow [752]", "Narrow &Mixed [753]"}},
      {"&Options", "&Beams", {"480 [760]", "240 [761]", "120 [762]"}},
      {"&Options",
       "&Averaging",
       {"&3 Shot [512]", "&5 Shot [514]", "&7 Shot [516]", "&9 Shot [518]", "&15 Shot [524]",
        "&25 Shot [534]"}},
      {"&Profile Setup", "&Grid Type", {"&Circular [570]", "&Rectangular [571]"}},
  };
  for (const Sub& s : subs) {
    const MenuNode* popup = PopupIn(bar, s.popup);
    // An assertion and not an expectation, because the next line dereferences the pointer; a
    // missing popup has to stop the test here.
    ASSERT_NE(popup, nullptr) << s.popup;
    const MenuNode* sub = PopupIn(popup->children, s.sub);
    ASSERT_NE(sub, nullptr) << s.sub;
    std::vector<std::string> items;
    Outline(sub->children, items);
    EXPECT_EQ(items, s.items) << s.sub;
  }
}

// These ids carry a value as an offset from a base, so code can work out an id from a setting. A
// gap in a group would leave such a computed id without an entry.
TEST(OrvoltMenu, ValueEncodingIdsAreAllThere) {
  const MenuModel menu;
  for (int id = 80; id <= 88; ++id) EXPECT_TRUE(menu.Has(id)) << id;
  for (int id = 400; id <= 404; ++id) EXPECT_TRUE(menu.Has(id)) << id;
  // The base for averaging is 509: 3 shots is 512 and 25 shots is 534. Just the listed counts
  // exist, so 513, which would be 4 shots, must be absent.
  for (int shots : {3, 5, 7, 9, 15, 25}) EXPECT_TRUE(menu.Has(509 + shots)) << shots;
  for (int id = 750; id <= 753; ++id) EXPECT_TRUE(menu.Has(id)) << id;
  for (int id = 760; id <= 762; ++id) EXPECT_TRUE(menu.Has(id)) << id;
  for (int id = 770; id <= 773; ++id) EXPECT_TRUE(menu.Has(id)) << id;
  EXPECT_FALSE(menu.Has(3));
  EXPECT_FALSE(menu.Has(513));
}

TEST(MenuModel, OperationsByIdAndTheirQueries) {
  MenuModel menu;
  menu.Check(83, true);
  menu.Enable(15, false);
  menu.Delete(106);
  menu.SetText(15, "&Record Stop...");
  EXPECT_TRUE(menu.IsChecked(83));
  // The neighbour of the checked entry shows that the change went to the one id.
  EXPECT_FALSE(menu.IsChecked(84));
  EXPECT_TRUE(menu.IsGreyed(15));
  EXPECT_TRUE(menu.IsDeleted(106));
  EXPECT_EQ(menu.Text(15), "&Record Stop...");
  menu.Check(83, false);
  menu.Enable(15, true);
  EXPECT_FALSE(menu.IsChecked(83));
  EXPECT_FALSE(menu.IsGreyed(15));
  // The snapshot a host draws from carries the same state.
  const auto bar = menu.Snapshot();
  // Deleting marks the entry and leaves it in the snapshot, so 106 is still fifth on the bar and
  // the positions of the entries after it do not shift. A host that draws from the snapshot has to
  // look at the mark.
  EXPECT_EQ(bar[4].id, 106);
  EXPECT_TRUE(bar[4].deleted);
  // Index 2 because "Data From..." and a separator come before item 15.
  EXPECT_EQ(PopupIn(bar, "&File")->children[2].text, "&Record Stop...");
  // Ids the menu lacks change nothing and read as empty.
  menu.Check(9999, true);
  EXPECT_FALSE(menu.IsChecked(9999));
  EXPECT_EQ(menu.Text(9999), "");
}

TEST(MenuModel, ListenerHearsEveryRealChangeWithTheModelUnlocked) {
  MenuModel menu;
  std::vector<bool> seen;
  menu.SetChangeListener([&] { seen.push_back(menu.IsChecked(206)); });  // reads back: no lock held
  menu.Check(206, true);
  menu.Check(206, true);  // no change, no call
  menu.Enable(206, false);
  menu.Check(9999, true);
  menu.Check(206, false);
  // The first true is from the check, the second from Enable, which leaves the entry checked, and
  // the false from the uncheck. The repeated check and the unknown id 9999 add nothing.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
  // An empty function removes the listener. The check that follows is a real change, yet the count
  // stays at three.
  menu.SetChangeListener({});
  menu.Check(206, true);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(ParseMenu, ReadsNestingAndRejectsMalformedText) {
  // Two spaces make one level. Popup A holds a command, a separator and popup B, and the
  // unindented last item closes both popups at once and lands on the bar.
  const auto ok = ParseMenu(
      "popup \"&A\"\n  item 1 \"&One\"\n  separator\n  popup \"B\"\n    item 2 \"Two\"\nitem 3 \"C\"\n");
  // The result must be present and of the right size before the lines below index into it, hence
  // assertions.
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  ASSERT_EQ((*ok)[0].children.size(), 3u);
  EXPECT_EQ((*ok)[0].children[2].children[0].id, 2);
  EXPECT_EQ((*ok)[1].kind, MenuNode::Kind::Command);

  // Apart from the empty text, each entry is meant to break the one rule named beside it and keep
  // the others, so an entry that parses points to the rule that was not enforced. Keep that up
  // when adding entries.
  const char* const bad[] = {
      "",                                               // no items at all
      "popup \"A\"\n",                                  // popup without items
      "popup \"A\"\n   item 1 \"x\"\n",                 // odd indentation
      "popup \"A\"\n    item 1 \"x\"\n",                // skips a level
      "item 1 \"x\"\n  item 2 \"y\"\n",                 // nested under a command
      "popup \"A\"\n  item 1 \"x\"\n  item 1 \"y\"\n",  // id used twice
      "popup \"A\"\n  item 0 \"x\"\n",                  // id not positive
      "popup \"A\"\n  item x \"x\"\n",                  // id not a number
      "popup \"A\"\n  item 1 x\n",                      // text without quotes
      "popup A\n  item 1 \"x\"\n",                      // popup text without quotes
      "separator\n",                                    // separator on the bar
      "popup \"A\"\n  entry 1 \"x\"\n",                 // unknown keyword
  };
  for (const char* text : bad) EXPECT_FALSE(ParseMenu(text)) << text;
}

}  // namespace
}  // namespace orvolt
