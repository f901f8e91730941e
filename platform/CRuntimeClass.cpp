/*
 * Keeps a registry of class records, searched by name, and follows their base pointers to answer
 * questions of descent. Constructing a record adds its address, and nothing takes it out again, so
 * a record must outlive the last lookup.
 */
#include "platform/CRuntimeClass.h"

#include <cstring>
#include <vector>

namespace {

// A function-local registry, so records defined in any translation unit can register
// during static initialisation in whatever order it runs.
std::vector<const CRuntimeClass*>& Registry() {
    static std::vector<const CRuntimeClass*> records;
    return records;
}

}  // namespace

CRuntimeClass::CRuntimeClass(const char* className, const CRuntimeClass* base, unsigned schema,
                             CreateFunction create)
    : m_className(className), m_base(base), m_schema(schema), m_create(create) {
    Registry().push_back(this);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_create != nullptr ? m_create() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* record = this; record != nullptr; record = record->m_base) {
        // Addresses are compared, not names. The walk starts at this record, so a class counts as
        // derived from itself, and a null `base` gives false.
        if (record == base) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
    if (className == nullptr) {
        return nullptr;
    }
    for (const CRuntimeClass* record : Registry()) {
        // Of records with the same name the first registered wins.
        if (std::strcmp(record->m_className, className) == 0) {
            return record;
        }
    }
    return nullptr;
}
