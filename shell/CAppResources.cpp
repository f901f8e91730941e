/*
 * Looks up the program's strings and images by numeric identifier in two constant tables.
 * LoadString walks the string table, and LoadPrompt cuts what it returns at the first newline.
 * LoadIcon builds its icons from compiled-in Qt resource paths, taking those of the application
 * icon from AppIconPath. Both image functions register the resources first, so callers need no
 * set-up of their own.
 */
#include "shell/CAppResources.h"

#include "shell/Resource.h"

#include <iterator>

namespace {

// One string. `text` points at a UTF-16 literal that lives as long as the program, so the table
// owns nothing; newlines separate the fields within a text, such as prompt and tooltip.
struct StringEntry {
    unsigned id;
    const char16_t* text;
};

// Sorted by identifier.
constexpr StringEntry kStringTable[] = {
    {IDS_EDIT, u"Edit"},
    {IDS_TOOLS, u"Tools"},
    {IDS_VIEW, u"View"},
    {IDS_RECENT, u"Recent Files"},
    {IDR_MAINFRAME, u"Vemblo\n\nVemblo\n\n\nVemblo.Document\nVemblo Document"},
    {IDR_SCENETYPE, u"Vemblo\n\nVemblo scene\nVemblo scenes\n.vsc\nVemblo.Scene\nVemblo scene"},
    {ID_FILE_EXPORT, u"Save the picture on view as a PNG image\nExport Picture"},
    {ID_VIEW_STOP_RENDER, u"Stop the render under way; what is drawn stays\nStop Render"},
    {ID_VIEW_RELOAD, u"Read the scene file again and render it\nReload"},
    {ID_VIEW_ZOOM_IN, u"Show the picture larger\nZoom In"},
    {ID_VIEW_ZOOM_OUT, u"Show the picture smaller\nZoom Out"},
    {ID_VIEW_ZOOM_ACTUAL, u"Show the picture at its own size, one pixel for a pixel\nActual Size"},
    {ID_VIEW_ZOOM_FIT, u"Show the whole picture in the window\nFit to Window"},
    {AFX_IDS_IDLEMESSAGE, u"Ready"},
    {ID_FILE_SAVE_AS, u"Save the active document with a new name\nSave As"},
    {57632, u"Erase the selection\nErase"},
    {57633, u"Erase everything\nErase All"},
    {ID_EDIT_COPY, u"Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, u"Cut the selection and put it on the Clipboard\nCut"},
    {57636, u"Find the specified text\nFind"},
    {ID_EDIT_PASTE, u"Insert Clipboard contents\nPaste"},
    {57640, u"Repeat the last action\nRepeat"},
    {57641, u"Replace specific text with different text\nReplace"},
    {57642, u"Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, u"Undo the last action\nUndo"},
    {57644, u"Redo the previously undone action\nRedo"},
    {57653, u"Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, u"Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, u"Quit the application; prompts to save documents\nExit"},
    {57680, u"Switch to the next window pane\nNext Pane"},
    {57681, u"Switch back to the previous window pane\nPrevious Pane"},
    {59137, u"CAP"},
    {AFX_IDS_SCCLOSE, u"Close the active window and prompts to save the documents"},
    {61203, u"Activate Task List"},
    {IDS_NEW, u"New"},
    {IDS_FILE, u"File"},
    {IDS_HELP, u"Help"},
    {IDS_SAVE, u"Save"},
    {IDS_CUT, u"Cut"},
    {IDS_COPY, u"Copy"},
    {IDS_PASTE, u"Paste"},
    {IDS_ABOUT, u"About"},
};

// One toolbar image; `path` must be plain Latin-1, as LoadIcon decodes it that way.
struct IconEntry {
    unsigned id;
    const char* path;
};

constexpr IconEntry kToolbarImages[] = {
    {ID_EDIT_CUT, ":/icons/cut.png"},       {ID_EDIT_COPY, ":/icons/copy.png"},
    {ID_EDIT_PASTE, ":/icons/paste.png"},   {ID_APP_ABOUT, ":/icons/about.png"},
    {AFX_IDS_SCCLOSE, ":/icons/close.png"},
};

}  // namespace

// The images live in the shell's static library, whose resource initialiser the linker would
// drop unless something refers to it. Outside the unnamed namespace, as Q_INIT_RESOURCE needs.
static void EnsureResourcesLoaded() {
    // A function-local static is initialised on the first call only, so the registration runs once
    // however often the image functions ask for it.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(vemblo);
        return true;
    }();
    (void)loaded;
}

// A plain scan from the top, which does not depend on the table's order; with a repeated
// identifier the first entry would win.
QString CAppResources::LoadString(unsigned id) {
    for (const StringEntry& entry : kStringTable) {
        if (entry.id == id) {
            return QString::fromUtf16(entry.text);
        }
    }
    return {};
}

QString CAppResources::LoadPrompt(unsigned id) {
    const QString text = LoadString(id);
    // Without a newline indexOf gives -1, and left with a negative count returns the whole text:
    // "Ready" stays "Ready", while "Cut the selection and put it on the Clipboard\nCut" loses its
    // last field.
    return text.left(text.indexOf(u'\n'));
}

QIcon CAppResources::LoadIcon(unsigned id) {
    EnsureResourcesLoaded();
    QIcon icon;
    // Scene files' windows carry the application's icon too.
    if (id == IDR_MAINFRAME || id == IDR_SCENETYPE) {
        icon.addFile(AppIconPath(16), QSize(16, 16));
        icon.addFile(AppIconPath(32), QSize(32, 32));
        return icon;
    }
    // An identifier absent from this table leaves `icon` without files, which makes it the null
    // icon.
    for (const IconEntry& entry : kToolbarImages) {
        if (entry.id == id) {
            icon.addFile(QString::fromLatin1(entry.path), QSize(16, 16));
        }
    }
    return icon;
}

QString CAppResources::AppIconPath(int size) {
    EnsureResourcesLoaded();
    // Any size above 16 gets the 32-pixel image, so 24 and 48 both do.
    return size <= 16 ? QStringLiteral(":/icons/vemblo-16.png")
                      : QStringLiteral(":/icons/vemblo-32.png");
}
