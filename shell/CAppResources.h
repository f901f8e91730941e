#pragma once

#include <QIcon>
#include <QString>

/** \brief The application's resources: the string table and the images, found by identifier.
 *
 * The string table is the one source of the menu labels, prompts and tooltips. Images are Qt
 * resources compiled into the program.
 */
class CAppResources {
public:
    CAppResources() = delete;

    /// The text of string `id`; empty when the table has no such string.
    static QString LoadString(unsigned id);
    /// The status prompt of command `id`: its string's text before the first "\n".
    static QString LoadPrompt(unsigned id);
    /// The image of command or icon `id` (IDR_MAINFRAME and IDR_SCENETYPE: the application
    /// icon at 16 and 32 pixels); a null icon when there is none.
    static QIcon LoadIcon(unsigned id);
    /// The resource path of the application icon at `size` pixels (16 or 32).
    static QString AppIconPath(int size);
};
