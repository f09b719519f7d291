/*
 * Turns the icon state, the localized labels and the model facts into a menu held as plain data,
 * without touching the tray. build_tray_menu assembles the fixed entries in one of two layouts.
 * For the idle layout it also calls model_submenu, which lists the downloaded models as check
 * items.
 */
#include "app/tray/tray_menu.h"

#include <algorithm>

namespace murmel::app {

using platform::MenuEntry;
using pipeline::TrayIconState;

std::string tray_version_label() { return std::string("Murmel v") + MURMEL_VERSION; }

namespace {

// The title is the selected model's name when that model is downloaded. Otherwise it is the
// generic model label, and no item is checked. Example: downloaded names "b", "A", "a" sort as
// "A", "a", "b", because uppercase bytes come first.
MenuEntry model_submenu(const TrayStrings& labels, const TrayMenuFacts& facts) {
  std::vector<const models::ModelInfo*> downloaded;
  for (const auto& model : facts.catalogue)
    if (model.is_downloaded) downloaded.push_back(&model);
  // Byte order of the UTF-8 names, case-sensitive; equal names keep catalogue order.
  std::stable_sort(downloaded.begin(), downloaded.end(),
                   [](const auto* a, const auto* b) { return a->name < b->name; });

  std::string title = labels.model;
  for (const auto* model : downloaded) {
    if (model->id == facts.selected_model) {
      title = model->name;
      break;
    }
  }
  // Each item's id is the select prefix plus the model id, which the tray actions take apart to
  // find the model to switch to.
  std::vector<MenuEntry> items;
  for (const auto* model : downloaded)
    items.push_back(
        MenuEntry::check_item(kModelSelectPrefix + model->id, model->name, model->id == facts.selected_model));
  return MenuEntry::submenu(kModelSubmenu, title, std::move(items));
}

}  // namespace

platform::MenuModel build_tray_menu(TrayIconState state, const TrayStrings& labels, const TrayMenuFacts& facts) {
  // The version label passes false as its third argument. The updates and unload items take theirs
  // from the facts, so they follow whether checks are on and whether a model is loaded.
  auto version = MenuEntry::item(kVersionItem, tray_version_label(), false);
  auto copy = MenuEntry::item(kCopyLastTranscriptItem, labels.copy_last_transcript);
  auto settings = MenuEntry::item(kSettingsItem, labels.settings, true, "Ctrl+,");
  auto updates = MenuEntry::item(kCheckUpdatesItem, labels.check_updates, facts.update_checks_enabled);
  auto quit = MenuEntry::item(kQuitItem, labels.quit, true, "Ctrl+Q");
  const auto separator = MenuEntry::separator();

  platform::MenuModel menu;
  // Only Idle gets the model submenu and the unload item. Recording and Transcribing get the
  // cancel item in their place, near the top, which gives 11 entries against 10.
  if (state == TrayIconState::Idle) {
    menu.entries = {version,
                    separator,
                    copy,
                    separator,
                    model_submenu(labels, facts),
                    MenuEntry::item(kUnloadModelItem, labels.unload_model, facts.model_loaded),
                    separator,
                    settings,
                    updates,
                    separator,
                    quit};
  } else {
    menu.entries = {version, separator, MenuEntry::item(kCancelItem, labels.cancel), separator, copy, separator,
                    settings, updates, separator, quit};
  }
  return menu;
}

}  // namespace murmel::app
