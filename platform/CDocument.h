#pragma once

#include <string>

#include "platform/CArchive.h"
#include "platform/CObject.h"
#include "platform/CString.h"
#include "platform/Types.h"

/** \brief The framework document: a title, a path, a modified flag, and Serialize.
 *
 * Opening reads the whole file through an archive; a failure is returned with a reason that
 * names the file.
 */
class CDocument : public CObject {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    ~CDocument() override = default;

    /// Reads or writes the document's contents; the framework document has none.
    void Serialize(CArchive& archive) override;
    /// Clears the contents before a new or an opened document; the framework document has none.
    virtual void DeleteContents();
    /// Starts a new, untitled document: clears the contents, the path and the modified flag.
    virtual BOOL OnNewDocument();
    /// Clears the contents and loads the file at `path` into the document; on failure returns
    /// false with `error` set, and the path, title and modified flag stay as they were.
    virtual BOOL OnOpenDocument(const std::string& path, std::string* error);

    const CString& GetTitle() const { return m_title; }
    virtual void SetTitle(const CString& title) { m_title = title; }
    const std::string& GetPathName() const { return m_pathName; }
    /// Sets the path, and the title to the file's name.
    virtual void SetPathName(const std::string& path);

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

protected:
    CDocument() = default;

private:
    CString m_title;
    std::string m_pathName;
    bool m_modified = false;
};
