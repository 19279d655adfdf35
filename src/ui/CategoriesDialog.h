#pragma once
// The extension categories dialog ("ExtensionCategoriesDialogClass"): edits a private copy of the
// working category list that the rule editor's "Fill with" offers. Only its OK replaces the
// working list, saves the settings and logs; Cancel and the close box drop the copy.

#include <windows.h>

#include <string>
#include <vector>

#include "core/ExtensionLists.h"

constexpr wchar_t kCategoriesDialogClassName[] = L"ExtensionCategoriesDialogClass";
constexpr int kCategoriesDialogWidth = 820;
constexpr int kCategoriesDialogHeight = 400;

// Child ids of the dialog.
constexpr int ID_CATS_LIST = 100;
constexpr int ID_CATS_NAME_LABEL = 101;
constexpr int ID_CATS_NAME = 102;
constexpr int ID_CATS_ADD = 103;
constexpr int ID_CATS_REMOVE = 104;
constexpr int ID_CATS_EDIT = 105;
constexpr int ID_CATS_INPUT_OK = 106;
constexpr int ID_CATS_INPUT_CANCEL = 107;
constexpr int ID_CATS_EXTENSIONS_LABEL = 108;
constexpr int ID_CATS_EXTENSIONS = 109;
constexpr int ID_CATS_OK = 110;
constexpr int ID_CATS_CANCEL = 111;

bool RegisterCategoriesDialogClass(HINSTANCE instance);

// The Settings tab's button: opens the dialog owned by (and disabling) the main window, unless it
// is open already. Returns the dialog, or null when it was open already or could not be created.
HWND OpenCategoriesDialog(HWND mainWindow);
// The open dialog, or null. The message loop gives it keyboard navigation.
HWND GetCategoriesDialogWindow();
// The control of the open dialog that has the focus, or gets it back when the dialog is active
// again (null when closed).
HWND GetCategoriesDialogFocus();
// A copy of the open dialog's pending list (empty when it is closed).
std::vector<ExtensionCategory> GetPendingCategories();

// Why an entry cannot be kept.
enum class CategoryProblem { None, NameEmpty, NameHasEquals, NameDuplicate, ExtensionsInvalid };
// The message key of a problem (null for None).
const wchar_t* CategoryProblemKey(CategoryProblem problem);

// The checks of one input against the pending list, in their order: empty name, a name with "="
// (the settings file splits a category line at its first "=", so such a name would be lost),
// another entry whose trimmed name equals it with A-Z folded (every entry but exceptIndex; -1 when
// adding), an invalid extension list. name and extensions are already trimmed.
CategoryProblem CheckCategoryInput(const std::vector<ExtensionCategory>& pending, const std::wstring& name,
                                   const std::wstring& extensions, int exceptIndex);
// The checks of the whole list at OK: an empty list counts as an invalid extension list; otherwise
// each entry in order against the entries before it. failedIndex gets the entry (-1 for the empty list).
CategoryProblem CheckCategoryList(const std::vector<ExtensionCategory>& pending, int& failedIndex);

// The list box's text for an entry: name + " = " + extensions.
std::wstring CategoryListEntry(const ExtensionCategory& category);
