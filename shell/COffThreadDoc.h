#pragma once

#include "platform/Types.h"
#include "shell/CSceneLoadJob.h"

#include <memory>
#include <string>

/** \brief What a document whose file is read off the window's thread gives the template that
 * opens it: the read, to run on a thread of its own, and then, back on the window's thread,
 * the decision to take in what it gave or to refuse it.
 */
class COffThreadDoc {
public:
    /// A read of the file at `path` as opening it reads it, turning its text into a scene with
    /// `reader` (empty: the scene file reader).
    virtual std::unique_ptr<CSceneLoadJob> MakeOpenRead(const std::string& path,
                                                        CSceneLoadJob::Reader reader) const = 0;
    /// Takes in what the read of the file at `path` gave, as opening it does: the contents,
    /// the path and title, and no modified flag; or, on a failure, false with `error` set and
    /// the document as it was.
    virtual BOOL AdoptOpen(const std::string& path, CSceneLoadJob::SResult result,
                           std::string* error) = 0;

protected:
    COffThreadDoc() = default;
    COffThreadDoc(const COffThreadDoc&) = default;
    COffThreadDoc& operator=(const COffThreadDoc&) = default;
    virtual ~COffThreadDoc() = default;
};
