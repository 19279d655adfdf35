#include "actions/RecycleBinRestore.h"

// How an item is found and restored: the shell's Recycle Bin folder (CSIDL_BITBUCKET) is listed
// with its IShellFolder2. For each item the original folder comes from the "displaced from"
// property (or, where the shell offers only display columns, the "Original Location" column), the
// name from the name column, the size from the storage size property where there is one. The item
// whose original path is the record's (and whose size matches, when known) is the one; of several,
// the one deleted last. Its context menu's "undelete" verb restores it, first by name and, where a
// shell answers only menu command numbers, through the command whose verb is "undelete". Success
// is judged by the file being back at its place, never by what the shell returns.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "actions/ActionHistory.h"
#include "core/PathHelpers.h"
#include "core/RuleModel.h"

namespace {

const FMTID kDisplacedFmtid = {0x9B174B33, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
const FMTID kStorageFmtid = {0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
constexpr DWORD kDisplacedFrom = 2;
constexpr DWORD kDisplacedDate = 3;
constexpr DWORD kStorageSize = 12;
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p)
            p->Release();
    }
    T** Out() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

struct ItemIdList {
    LPITEMIDLIST p = nullptr;
    ItemIdList() = default;
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;
    ~ItemIdList() { CoTaskMemFree(p); }
};

std::wstring StrRetText(STRRET& value, LPCITEMIDLIST item) {
    LPWSTR text = nullptr;
    if (FAILED(StrRetToStrW(&value, item, &text)) || !text)
        return std::wstring();
    std::wstring result = text;
    CoTaskMemFree(text);
    return result;
}

std::wstring ColumnText(IShellFolder2* folder, LPCITEMIDLIST item, UINT column) {
    SHELLDETAILS details{};
    if (FAILED(folder->GetDetailsOf(item, column, &details)))
        return std::wstring();
    return StrRetText(details.str, item);
}

bool Property(IShellFolder2* folder, LPCITEMIDLIST item, const FMTID& fmtid, DWORD pid, VARIANT& value) {
    SHCOLUMNID column{fmtid, pid};
    VariantInit(&value);
    return SUCCEEDED(folder->GetDetailsEx(item, &column, &value));
}

struct FoundItem {
    RecycleBinItem item;
    double deleted = 0;  // VT_DATE where the shell tells it
};

FoundItem Describe(IShellFolder2* folder, LPCITEMIDLIST child) {
    FoundItem found;
    std::wstring from;
    VARIANT value;
    if (Property(folder, child, kDisplacedFmtid, kDisplacedFrom, value) && value.vt == VT_BSTR &&
        value.bstrVal)
        from = value.bstrVal;
    VariantClear(&value);
    if (from.empty())
        from = ColumnText(folder, child, 1);
    if (Property(folder, child, kDisplacedFmtid, kDisplacedDate, value) && value.vt == VT_DATE)
        found.deleted = value.date;
    VariantClear(&value);
    if (Property(folder, child, kStorageFmtid, kStorageSize, value)) {
        if (value.vt == VT_UI8) {
            found.item.size = value.ullVal;
            found.item.sizeKnown = true;
        } else if (value.vt == VT_UI4) {
            found.item.size = value.ulVal;
            found.item.sizeKnown = true;
        }
    }
    VariantClear(&value);
    found.item.originalPath = JoinPath(from, ColumnText(folder, child, 0));
    return found;
}

bool OpenRecycleBin(ComPtr<IShellFolder2>& bin) {
    ComPtr<IShellFolder> desktop;
    ItemIdList binId;
    if (FAILED(SHGetDesktopFolder(desktop.Out())) ||
        FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &binId.p)))
        return false;
    return SUCCEEDED(
        desktop->BindToObject(binId.p, nullptr, IID_IShellFolder2, reinterpret_cast<void**>(bin.Out())));
}

// Calls visit for every item of the bin until it returns false.
template <typename Visit>
void ForEachItem(IShellFolder2* bin, Visit visit) {
    ComPtr<IEnumIDList> items;
    if (bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                         items.Out()) != S_OK ||
        !items)
        return;
    for (;;) {
        ItemIdList child;
        ULONG fetched = 0;
        if (items->Next(1, &child.p, &fetched) != S_OK || fetched != 1)
            return;
        if (!visit(child.p))
            return;
    }
}

// A name the shell shows without its extension (Explorer's "hide extensions") still names the file.
bool SamePlace(const std::wstring& shown, const std::wstring& wanted, bool& exact) {
    const FolderKey shownKey = MakeFolderKey(shown);
    const FolderKey wantedKey = MakeFolderKey(wanted);
    exact = shownKey == wantedKey;
    if (exact)
        return true;
    const size_t dot = wantedKey.rfind(L'.');
    const size_t slash = wantedKey.rfind(L'\\');
    return dot != FolderKey::npos && (slash == FolderKey::npos || dot > slash) &&
           wantedKey.substr(0, dot) == shownKey;
}

bool Invoke(IContextMenu* menu, LPCSTR verb) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.nShow = SW_HIDE;
    return SUCCEEDED(menu->InvokeCommand(&info));
}

bool IsBack(const std::wstring& path) {
    return ReadFileIdentity(path).exists;
}

}  // namespace

std::vector<RecycleBinItem> ListRecycleBin() {
    std::vector<RecycleBinItem> list;
    ComPtr<IShellFolder2> bin;
    if (!OpenRecycleBin(bin))
        return list;
    ForEachItem(bin.p, [&](LPCITEMIDLIST child) {
        list.push_back(Describe(bin.p, child).item);
        return true;
    });
    return list;
}

bool RestoreFromRecycleBin(const std::wstring& originalPath, std::uint64_t size, std::wstring& error) {
    if (IsBack(originalPath)) {
        error = L"The file's old place is taken, so it was left in the Recycle Bin: " + originalPath;
        return false;
    }
    ComPtr<IShellFolder2> bin;
    if (!OpenRecycleBin(bin)) {
        error = L"The Recycle Bin could not be opened.";
        return false;
    }
    // The best item: an exact name before a shown name without extension, a matching size before an
    // unknown one, the one deleted last before earlier ones (and the later-listed on equal terms).
    ItemIdList best;
    int bestRank = -1;
    double bestDeleted = 0;
    ForEachItem(bin.p, [&](LPCITEMIDLIST child) {
        FoundItem found = Describe(bin.p, child);
        bool exact = false;
        if (!SamePlace(found.item.originalPath, originalPath, exact))
            return true;
        if (found.item.sizeKnown && found.item.size != size)
            return true;
        const int rank = (exact ? 2 : 0) + (found.item.sizeKnown ? 1 : 0);
        if (rank > bestRank || (rank == bestRank && found.deleted >= bestDeleted)) {
            CoTaskMemFree(best.p);
            best.p = ILClone(child);
            bestRank = rank;
            bestDeleted = found.deleted;
        }
        return true;
    });
    if (!best.p) {
        error = L"The file is not in the Recycle Bin any more: " + originalPath;
        return false;
    }
    ComPtr<IContextMenu> menu;
    LPCITEMIDLIST items[1] = {best.p};
    if (FAILED(bin->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                                  reinterpret_cast<void**>(menu.Out()))) ||
        !menu) {
        error = L"The Recycle Bin offers no way to restore the file: " + originalPath;
        return false;
    }
    HMENU commands = CreatePopupMenu();
    if (commands)
        menu->QueryContextMenu(commands, 0, kFirstCommand, kLastCommand, CMF_NORMAL);
    bool restored = Invoke(menu.p, "undelete") && IsBack(originalPath);
    // A shell that takes only command numbers: the command whose verb is "undelete", nothing else.
    for (int i = 0; !restored && commands && i < GetMenuItemCount(commands); ++i) {
        const UINT id = GetMenuItemID(commands, i);
        if (id == UINT(-1) || id < kFirstCommand)
            continue;
        wchar_t verb[64] = {};
        if (FAILED(menu->GetCommandString(id - kFirstCommand, GCS_VERBW, nullptr,
                                          reinterpret_cast<LPSTR>(verb), UINT(std::size(verb)))) ||
            lstrcmpiW(verb, L"undelete") != 0)
            continue;
        restored = Invoke(menu.p, MAKEINTRESOURCEA(id - kFirstCommand)) && IsBack(originalPath);
    }
    if (commands)
        DestroyMenu(commands);
    if (!restored) {
        error = L"The Recycle Bin did not restore the file; it is still in the bin: " + originalPath;
        return false;
    }
    return true;
}
