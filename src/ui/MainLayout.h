#pragma once
// Geometry of the main window as a plain function of the client size: no dialog template, no
// anchoring. The window applies the result on every WM_SIZE; tests call it directly.

#include <vector>

struct LayoutRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const LayoutRect&) const = default;
};

constexpr int kStatusBarHeight = 22;
constexpr int kTabStripHeight = 24;
constexpr int kTabContentTop = 29;
constexpr int kListLeft = 34;
constexpr int kRowButtonHeight = 40;
constexpr int kMaxFittedButtonWidth = 220;
constexpr int kCaptionMargin = 16;
constexpr int kMinListSize = 50;
// splitX starts at this value, which means "not placed yet": the next pass puts it at a third.
constexpr int kSplitUnplaced = 220;
constexpr int kSplitMinX = 134;
constexpr int kSplitRightReserve = 155;
constexpr int kSplitGrip = 5;

// The smallest outer size the user can give the main window (the size a restored window must have
// at startup too): every button row fits with its captions from here on.
constexpr int kMinWindowWidth = 640;
constexpr int kMinWindowHeight = 480;

// Minimum widths of the fitted buttons, in row order.
constexpr int kMinChangeFolderWidth = 54;
constexpr int kMinRunAllFoldersWidth = 56;
constexpr int kMinEditRuleWidth = 46;
constexpr int kMinCopyRuleWidth = 72;
constexpr int kMinRunRuleWidth = 42;
constexpr int kMinRunFolderRulesWidth = 56;
constexpr int kMinPreviewFolderWidth = 56;

struct MainLayoutInput {
    int clientWidth = 0;
    int clientHeight = 0;
    int splitX = kSplitUnplaced;
    bool hideHelpButtons = false;
    bool birthdayNear = false;
    // What the Tips tab shows (TipsTabContentFor): without the link the message moves up into its
    // row; the shown support buttons stand one under the other without gaps.
    bool tipsLinkShown = true;
    bool tipsButtonShown[4] = {true, true, true, true};
    // Height of the mode selector's selection field (1..40 centres it in its row).
    int modeSelectorFieldHeight = 0;
    // Measured widths (MeasureButtonWidth) of change folder, run all folders ...
    int changeFolderWidth = kMinChangeFolderWidth;
    int runAllFoldersWidth = kMinRunAllFoldersWidth;
    // ... and of edit rule, copy rule, run rule, run folder rules.
    int editRuleWidth = kMinEditRuleWidth;
    int copyRuleWidth = kMinCopyRuleWidth;
    int runRuleWidth = kMinRunRuleWidth;
    int runFolderRulesWidth = kMinRunFolderRulesWidth;
    int previewFolderWidth = kMinPreviewFolderWidth;
    // The narrowest widths at which the same captions still fit at the base font, wrapped at their
    // first space on the multi-line buttons (MeasureCompactButtonWidth); 0 counts as the minimum.
    // A row short of room shrinks towards these first, so captions wrap before their font shrinks.
    int changeFolderCompact = 0;
    int runAllFoldersCompact = 0;
    int editRuleCompact = 0;
    int copyRuleCompact = 0;
    int runRuleCompact = 0;
    int runFolderRulesCompact = 0;
    int previewFolderCompact = 0;
};

// How the three button groups (folder row, rule row, mode group) share the lines under the lists:
// from 1200 pixels all on one line, from 700 the folder and rule rows on one and the mode group
// below, else one line each. A wider arrangement is taken only when both rows fit it at their
// compact widths; otherwise the next narrower one, so a caption wraps rather than shrinks away.
enum class RowArrangement { ThreeLines, TwoLines, OneLine };

struct MainLayout {
    int splitX = 0;
    RowArrangement arrangement = RowArrangement::ThreeLines;
    int contentHeight = 0;
    int listHeight = 0;
    bool helpShown = false;
    LayoutRect statusBar, tabControl;
    LayoutRect folderUp, folderDown, folderListHelp, folderButtonsHelp;
    LayoutRect folderList, addFolder, removeFolder, changeFolder, runAllFolders;
    LayoutRect ruleList, ruleUp, ruleDown, ruleListHelp, ruleButtonsHelp;
    LayoutRect addRule, removeRule, editRule, copyRule, runRule, runFolderRules, previewFolder;
    LayoutRect giftButton;
    LayoutRect modeHelp, modeLabel, modeSelector, modeIndicator;
    LayoutRect logView;
    LayoutRect tipsPicture, tipsLink, tipsMessage;
    LayoutRect tipsButtons[4];  // "tips.btc", "tips.eth", "tips.kofi", "tips.bmc"; empty when not shown
};

// The pass also keeps splitX where both button rows fit: the folder row left of it, and, when they
// share a line, the rule row right of it. Within the range where both rows get their measured widths the
// given (dragged) value stands; failing that, the range where both get their compact widths; failing
// that, the boundary goes where the two rows fall short alike, never closer to either side than
// their minimum widths allow. Windows too narrow even for that (below the minimum size) keep the
// value as it is.
MainLayout ComputeMainLayout(const MainLayoutInput& input);

// The range of splitX in which both button rows fit with the given kind of widths: [low, high]
// (low > high when they cannot).
struct SplitRange {
    int low = 0;
    int high = 0;
};
enum class RowWidths { Measured, Compact, Minimum };
SplitRange FittingSplitRange(const MainLayoutInput& input, RowWidths kind);
// The arrangement ComputeMainLayout uses for this input.
RowArrangement ArrangeRows(const MainLayoutInput& input);

// Places a row of fitted buttons: shrinks the measured widths to fit between x and rightLimit (5
// pixels apart), first towards the compact widths (when given), then towards the minimums, and lays
// them out left to right, 40 high.
std::vector<LayoutRect> LayoutFittedRow(std::vector<int> widths, const std::vector<int>& minimums, int x,
                                        int y, int rightLimit, const std::vector<int>& compact = {});

// Distributes the shortfall over the entries' surplus above their minimums, in place. Widths never
// go below their minimums; when even those do not fit, the row stays wider than available.
void ShrinkWidthsToFit(std::vector<int>& widths, const std::vector<int>& minimums, int available);

// The splitter: whether a client x grabs it, and whether a dragged x is accepted.
bool IsInSplitterGrip(int x, int splitX);
bool IsAcceptedSplitX(int x, int clientWidth);

// Whether a header notification of the rule list is refused: the user may not resize its first two
// columns (dragging a divider, double-clicking one, or any width change the program does not make
// itself while columnsUpdating is set). changesWidth tells whether an item-changing notification
// carries a width (text changes always pass). A and W forms alike.
bool RefusesRuleHeaderNotification(unsigned code, int item, bool changesWidth, bool columnsUpdating);
// True for the header notifications that carry an NMHEADER (item changing, begin track, divider
// double-click, A and W); the others (custom draw above all) must not be read as one.
bool IsHeaderItemNotification(unsigned code);

// Rule list columns for a given client width of the list: Active keeps its 50 pixels, Name and
// What it does share the rest (Name three fifths, What it does two, each at least 50).
struct RuleColumns {
    int active = 50;
    int name = 0;
    int action = 0;
};
RuleColumns RuleColumnWidths(int ruleListClientWidth);
int RuleNameColumnWidth(int ruleListClientWidth);
// Folder list Path column for a given client width of the list.
int FolderPathColumnWidth(int folderListClientWidth);
