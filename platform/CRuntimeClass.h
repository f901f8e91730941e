#pragma once

class CObject;

/** \brief A class's run-time record: its name, its base, its schema and how to create one.
 *
 * Every record registers itself when constructed, so that a class can be found by its name.
 */
class CRuntimeClass {
public:
    using CreateFunction = CObject* (*)();

    /// Schema of a class that is never stored in an archive as an object.
    static constexpr unsigned kNoSchema = 0xFFFF;

    CRuntimeClass(const char* className, const CRuntimeClass* base, unsigned schema,
                  CreateFunction create);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    const char* GetClassName() const { return m_className; }
    const CRuntimeClass* GetBaseClass() const { return m_base; }
    unsigned GetSchema() const { return m_schema; }

    /// True when objects of this class can be created from the record.
    bool IsCreatable() const { return m_create != nullptr; }

    /// A new object of this class, owned by the caller; null when the class is not creatable.
    CObject* CreateObject() const;

    /// True when this class is `base` or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;

    /// The registered record with this class name, or null.
    static const CRuntimeClass* FromName(const char* className);

private:
    const char* m_className;
    const CRuntimeClass* m_base;
    unsigned m_schema;
    CreateFunction m_create;
};

/// Declares a class's run-time record and its query; use inside the class body.
#define VEMBLO_DECLARE_RUNTIME_CLASS()                     \
public:                                                    \
    static const CRuntimeClass s_runtimeClass;             \
    const CRuntimeClass* GetRuntimeClass() const override; \
                                                           \
private:

/// Defines the record of a class that cannot be created from it.
#define VEMBLO_IMPLEMENT_RUNTIME_CLASS(Class, Base)                               \
    const CRuntimeClass Class::s_runtimeClass(#Class, &Base::s_runtimeClass,      \
                                              CRuntimeClass::kNoSchema, nullptr); \
    const CRuntimeClass* Class::GetRuntimeClass() const {                         \
        return &Class::s_runtimeClass;                                            \
    }

/// Defines the record of a class that is created only through it: the record's creation
/// function calls the default constructor, which the class may keep protected.
#define VEMBLO_IMPLEMENT_DYNCREATE(Class, Base)                                        \
    const CRuntimeClass Class::s_runtimeClass(#Class, &Base::s_runtimeClass,           \
                                              CRuntimeClass::kNoSchema,                \
                                              []() -> CObject* { return new Class; }); \
    const CRuntimeClass* Class::GetRuntimeClass() const {                              \
        return &Class::s_runtimeClass;                                                 \
    }
