#pragma once

/// Identifiers of the application's resources and commands. The numbers from 57345 upward are
/// the class library's standard command and prompt identifiers.

// Resources that share one identifier: menu, accelerators, toolbar, icon and template string.
inline constexpr unsigned IDR_MAINFRAME = 128;
// The template string of scene files, the second document type.
inline constexpr unsigned IDR_SCENETYPE = 129;
// The about box.
inline constexpr unsigned IDD_ABOUTBOX = 100;

// Labels of the two menus of the menu bar.
inline constexpr unsigned IDS_EDIT = 102;
inline constexpr unsigned IDS_TOOLS = 103;
// The menus beside the two: the view's commands, and the files used last.
inline constexpr unsigned IDS_VIEW = 104;
inline constexpr unsigned IDS_RECENT = 105;

// Commands.
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
// The application's own commands, numbered from where the class library leaves room for them.
inline constexpr unsigned ID_FILE_EXPORT = 32771;
inline constexpr unsigned ID_VIEW_STOP_RENDER = 32772;
inline constexpr unsigned ID_VIEW_RELOAD = 32773;
inline constexpr unsigned ID_VIEW_ZOOM_IN = 32774;
inline constexpr unsigned ID_VIEW_ZOOM_OUT = 32775;
inline constexpr unsigned ID_VIEW_ZOOM_ACTUAL = 32776;
inline constexpr unsigned ID_VIEW_ZOOM_FIT = 32777;

// Prompts of the status bar.
inline constexpr unsigned AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr unsigned AFX_IDS_SCCLOSE = 61190;

// Tooltip texts of the toolbar.
inline constexpr unsigned IDS_NEW = 65000;
inline constexpr unsigned IDS_FILE = 65001;
inline constexpr unsigned IDS_HELP = 65002;
inline constexpr unsigned IDS_SAVE = 65003;
inline constexpr unsigned IDS_CUT = 65004;
inline constexpr unsigned IDS_COPY = 65005;
inline constexpr unsigned IDS_PASTE = 65006;
inline constexpr unsigned IDS_ABOUT = 65007;

// The version block; the build gives the version number (the project's version, 1.0.0.1).
inline constexpr const char* VERSION_FILE_VERSION = VEMBLO_VERSION;
inline constexpr const char* VERSION_INTERNAL_NAME = "Vemblo";
inline constexpr const char* VERSION_PRODUCT_NAME = "Vemblo Application";
