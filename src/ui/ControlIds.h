#pragma once
// Child-window identifiers of the main window and its menu command identifiers. These are fixed
// values: the command router dispatches on them and tests find controls by them.

// Menu bar.
constexpr int ID_MENU_FILE_LOAD = 51001;
constexpr int ID_MENU_FILE_SAVE = 51002;
constexpr int ID_MENU_FILE_MINIMIZE = 51003;
constexpr int ID_MENU_FILE_EXIT = 51004;
constexpr int ID_MENU_HELP_ABOUT = 51005;
constexpr int ID_MENU_HELP_QUICKGUIDE = 51006;
constexpr int ID_MENU_HELP_CHECK_UPDATES = 51007;

// Rules tab.
constexpr int ID_FOLDER_LIST = 99;
constexpr int ID_FOLDER_UP = 3;
constexpr int ID_FOLDER_DOWN = 4;
constexpr int ID_ADD_RULE = 5;
constexpr int ID_REMOVE_RULE = 6;
constexpr int ID_ADD_FOLDER = 7;
constexpr int ID_REMOVE_FOLDER = 8;
constexpr int ID_EDIT_RULE = 9;
constexpr int ID_RUN_ALL_FOLDERS = 11;
constexpr int ID_RUN_RULE = 12;
constexpr int ID_RUN_FOLDER_RULES = 13;
constexpr int ID_RULE_UP = 14;
constexpr int ID_RULE_DOWN = 15;
constexpr int ID_CHANGE_FOLDER = 16;
constexpr int ID_COPY_RULE = 17;
constexpr int ID_PREVIEW_FOLDER = 18;

// The rule list has no identifier of its own; it is reached through GetRuleListWindow().
constexpr int ID_TAB_CONTROL = 2000;
constexpr int ID_LOG_VIEW = 2020;

// Tips tab.
constexpr int ID_TIPS_BTC = 2025;
constexpr int ID_TIPS_ETH = 2026;
constexpr int ID_TIPS_KOFI = 2027;
constexpr int ID_TIPS_BMC = 2028;
constexpr int ID_TIPS_LINK = 2031;
constexpr int ID_GIFT_BUTTON = 2035;

// Mode group.
constexpr int ID_MODE_LABEL = 2036;
constexpr int ID_MODE_SELECTOR = 2037;
constexpr int ID_MODE_INDICATOR = 2038;

// Help buttons of the Rules tab.
constexpr int ID_HELP_FOLDER_LIST = 2040;
constexpr int ID_HELP_FOLDER_BUTTONS = 2041;
constexpr int ID_HELP_RULE_LIST = 2042;
constexpr int ID_HELP_RULE_BUTTONS = 2043;
constexpr int ID_HELP_APP_MODE = 2044;

// Settings tab: the container's scroll bar. The settings controls themselves use 2002..2039 (not
// listed above) and 2048; their help buttons 2500..2519.
constexpr int ID_SETTINGS_SCROLLBAR = 2046;
constexpr int ID_SETTINGS_FIRST = 2002;
constexpr int ID_SETTINGS_LAST = 2039;
constexpr int ID_SETTINGS_EXTRA = 2048;
constexpr int ID_SETTINGS_HELP_FIRST = 2500;
constexpr int ID_SETTINGS_HELP_LAST = 2519;

// The tabs by identity: Rules, History, Settings, Log (only while logging is on) and Tips last.
// Their indices move as the Log tab comes and goes, so tabs are always found by identity (each
// tab item carries it as its lParam), never by a fixed index.
enum class MainTab { Rules, History, Settings, Log, Tips };
constexpr MainTab kTabRules = MainTab::Rules;
constexpr MainTab kTabHistory = MainTab::History;
constexpr MainTab kTabSettings = MainTab::Settings;
constexpr MainTab kTabLog = MainTab::Log;
constexpr MainTab kTabTips = MainTab::Tips;

// History tab.
constexpr int ID_HISTORY_LIST = 2060;
constexpr int ID_HISTORY_SEARCH_LABEL = 2061;
constexpr int ID_HISTORY_SEARCH = 2062;
constexpr int ID_HISTORY_FOLDER_LABEL = 2063;
constexpr int ID_HISTORY_FOLDER = 2064;
constexpr int ID_HISTORY_UNDO = 2065;
constexpr int ID_HISTORY_OPEN_FOLDER = 2066;
constexpr int ID_HISTORY_PROGRESS = 2067;
constexpr int ID_HISTORY_CANCEL = 2068;
constexpr int ID_HISTORY_STATUS = 2069;
constexpr int ID_HELP_HISTORY = 2045;
// The History list's context menu.
constexpr int ID_HISTORY_MENU_UNDO = 52001;
constexpr int ID_HISTORY_MENU_OPEN_FOLDER = 52002;
constexpr int ID_HISTORY_MENU_COPY_PATH = 52003;

// Settings tab: the history retention row (its help button is 2516).
constexpr int ID_SET_HISTORY_DAYS_LABEL = 2034;
constexpr int ID_SET_HISTORY_DAYS = 2049;

// Settings page controls (children of the settings container). Only the value controls and the
// language label have fixed numbers the router relies on; the other labels and the group boxes take
// free numbers of the settings range so that every control can be found by its id.
constexpr int ID_SET_ACTION_DELAY_LABEL = 2001;
constexpr int ID_SET_ACTION_DELAY = 2002;
constexpr int ID_SET_RETRY_ATTEMPTS_LABEL = 2003;
constexpr int ID_SET_RETRY_ATTEMPTS = 2004;
constexpr int ID_SET_RETRY_DELAY_LABEL = 2005;
constexpr int ID_SET_RETRY_DELAY = 2006;
constexpr int ID_SET_START_WITH_WINDOWS = 2007;
constexpr int ID_SET_CLOSE_BEHAVIOR_LABEL = 2008;
constexpr int ID_SET_CLOSE_BEHAVIOR = 2009;
constexpr int ID_SET_MONITOR_REALTIME = 2010;
constexpr int ID_SET_RUN_AT_STARTUP = 2011;
constexpr int ID_SET_APPLY_IMMEDIATE = 2012;
constexpr int ID_SET_KEEP_LOGS_LABEL = 2013;
constexpr int ID_SET_KEEP_LOGS = 2014;
constexpr int ID_SET_SHOW_TOOLTIPS = 2015;
constexpr int ID_SET_TOOLTIP_DELAY_LABEL = 2016;
constexpr int ID_SET_TOOLTIP_DELAY = 2017;
constexpr int ID_SET_LOG_LEVEL_LABEL = 2018;
constexpr int ID_SET_LOG_LEVEL = 2019;
constexpr int ID_SET_LANGUAGE_LABEL = 2021;
constexpr int ID_SET_LANGUAGE = 2022;
constexpr int ID_SET_RESET_DEFAULTS = 2023;
constexpr int ID_SET_EXTENSION_CATEGORIES = 2024;
constexpr int ID_SET_CHECK_UPDATES = 2029;
constexpr int ID_SET_GROUP_AUTOMATION = 2030;
constexpr int ID_SET_GROUP_LOGGING = 2032;
constexpr int ID_SET_GROUP_INTERFACE = 2033;
constexpr int ID_SET_HIDE_HELP_BUTTONS = 2039;
constexpr int ID_SET_TELEMETRY = 2048;
