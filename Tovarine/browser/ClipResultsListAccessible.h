#pragma once

// The result list as assistive technology sees it. Qt's item-view accessibility
// gives a cell no children, but a row paints two parts of its own: the "More
// actions" button and, on rows that have one, the text-expansion badge. So the list
// gets an accessible form of its own: a list of rows (named by the clip's title,
// selected with the view model's selection), each with a "More actions" button
// (pressing it opens the row's menu, as a click does) and its badge, named
// "Text Expansion shortcut" with the shortcut as its value.
namespace tovarine {

/// Installs the accessible form of `ClipResultsListView`; once per process, later calls do nothing.
void installClipResultsListAccessibility();

} // namespace tovarine
