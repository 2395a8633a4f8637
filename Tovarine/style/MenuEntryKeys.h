#pragma once

class QMenu;

namespace tovarine {

/// An open menu holds the keyboard, and the toolkit then fires no shortcut of its entries
/// (nor of the window under it): the keys an entry of `menu` shows act while the menu is
/// open, as a click on the entry does: the menu closes, then the entry acts; an entry that
/// leads to a submenu opens it. A key no enabled entry shows is the menu's as before.
void letEntryKeysActWhileOpen(QMenu& menu);

} // namespace tovarine
