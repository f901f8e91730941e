#pragma once

#include "platform/CRuntimeClass.h"

class CArchive;
class CDumpContext;

/** \brief The root class: a virtual destructor, serialisation, diagnostics, run-time class. */
class CObject {
public:
    static const CRuntimeClass s_runtimeClass;

    /// The record of this object's class.
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    /// Writes or reads the object; the root class has nothing to keep.
    virtual void Serialize(CArchive& archive);
    /// Checks the object's invariants; the root class has none.
    virtual void AssertValid() const;
    /// Writes a diagnostic description; the root class writes nothing.
    virtual void Dump(CDumpContext& context) const;

    /// True when this object's class is `base` or derives from it.
    bool IsKindOf(const CRuntimeClass* base) const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};
