#pragma once

#include <QString>

/** \brief What a frame asks of the document template whose document it shows: the template's
 * strings, its document's commands, and whether that document may be closed.
 *
 * The frame knows its template through this alone, so that a template can make frames of any
 * class without the frame knowing the template's.
 */
class CDocTemplate {
public:
    /// The fields of the template string, in order, separated by "\n".
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    /// One field of the template string; empty when it has none.
    virtual QString GetDocString(DocStringIndex index) const = 0;
    /// Runs the document's command `id` when `execute`; tells whether it has it.
    virtual bool OnCmdMsg(unsigned id, bool execute) = 0;
    /// Before the document is replaced or closed: asks whether to save a modified document.
    /// False when the user cancels or the save fails.
    virtual bool SaveModified() = 0;

protected:
    CDocTemplate() = default;
    CDocTemplate(const CDocTemplate&) = default;
    CDocTemplate& operator=(const CDocTemplate&) = default;
    virtual ~CDocTemplate() = default;
};
