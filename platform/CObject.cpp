/*
 * Defines the root class's record, whose null base ends the chain, and its empty defaults.
 */
#include "platform/CObject.h"

const CRuntimeClass CObject::s_runtimeClass("CObject", nullptr, CRuntimeClass::kNoSchema, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &s_runtimeClass;
}

void CObject::Serialize(CArchive& /*archive*/) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext& /*context*/) const {}

bool CObject::IsKindOf(const CRuntimeClass* base) const {
    // GetRuntimeClass is virtual, so a class without its own override is judged by its nearest
    // base's record.
    return GetRuntimeClass()->IsDerivedFrom(base);
}
