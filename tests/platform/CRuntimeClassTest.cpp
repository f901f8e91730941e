/*
 * Exercises runtime class records on a three-step chain, CObject, CTestShape and CTestCircle:
 * lookup by name, the described fields, the walk along base records and creation through a record.
 * The middle class is declared without creation and the last one with it, so both outcomes are
 * compared. Tests reach a record either through the static s_runtimeClass of a class or through
 * FromName, and expect the same address both ways.
 */
#include "platform/CRuntimeClass.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/CObject.h"

namespace {

// A class with a record but no way to be created from it.
class CTestShape : public CObject {
    VEMBLO_DECLARE_RUNTIME_CLASS()
};

// A class that can be created only through its record.
class CTestCircle : public CTestShape {
    VEMBLO_DECLARE_RUNTIME_CLASS()

public:
    // A non-zero value that the constructor must set; the creation test reads it back to show that
    // the object was really constructed.
    int m_nRadius = 7;

protected:
    // Protected, so a test cannot write new CTestCircle itself; creation has to run from a member
    // or friend of the class.
    CTestCircle() = default;
};

}  // namespace

// These stand outside the unnamed namespace, whose classes are still visible here. The second
// argument is the direct base, which GetBaseClass later returns.
VEMBLO_IMPLEMENT_RUNTIME_CLASS(CTestShape, CObject)
VEMBLO_IMPLEMENT_DYNCREATE(CTestCircle, CTestShape)

TEST(CRuntimeClass, FromNameFindsRegisteredRecords) {
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), &CObject::s_runtimeClass);
    EXPECT_EQ(CRuntimeClass::FromName("CTestShape"), &CTestShape::s_runtimeClass);
    EXPECT_EQ(CRuntimeClass::FromName("CTestCircle"), &CTestCircle::s_runtimeClass);
    // Near misses: empty, a shared prefix, wrong case, a trailing space and an extra letter. Each
    // must give null, so only a whole, case-exact name matches.
    for (const char* name : {"", "CTest", "ctestcircle", "CTestCircle ", "CTestCircleX"}) {
        EXPECT_EQ(CRuntimeClass::FromName(name), nullptr) << '"' << name << '"';
    }
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
}

TEST(CRuntimeClass, RecordDescribesItsClass) {
    const CRuntimeClass& circle = CTestCircle::s_runtimeClass;
    EXPECT_STREQ(circle.GetClassName(), "CTestCircle");
    EXPECT_EQ(circle.GetBaseClass(), &CTestShape::s_runtimeClass);
    EXPECT_EQ(CTestShape::s_runtimeClass.GetBaseClass(), &CObject::s_runtimeClass);
    EXPECT_EQ(CObject::s_runtimeClass.GetBaseClass(), nullptr);
    EXPECT_EQ(circle.GetSchema(), 0xFFFFu);
    EXPECT_EQ(CTestShape::s_runtimeClass.GetSchema(), 0xFFFFu);
}

TEST(CRuntimeClass, IsDerivedFromWalksTheBaseChain) {
    struct Case {
        const CRuntimeClass* record;
        const CRuntimeClass* base;
        bool expected;
    };
    const CRuntimeClass* object = &CObject::s_runtimeClass;
    const CRuntimeClass* shape = &CTestShape::s_runtimeClass;
    const CRuntimeClass* circle = &CTestCircle::s_runtimeClass;
    // A class counts as derived from itself, and the relation runs only from derived to base. The
    // null base must give false, although the chain circle, shape, object itself ends in null.
    const Case cases[] = {
        {circle, circle, true}, {circle, shape, true},    {circle, object, true},
        {shape, object, true},  {shape, circle, false},   {object, shape, false},
        {object, object, true}, {circle, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record->IsDerivedFrom(c.base), c.expected)
            << c.record->GetClassName() << " from "
            << (c.base != nullptr ? c.base->GetClassName() : "null");
    }
}

TEST(CRuntimeClass, CreatesOnlyCreatableClasses) {
    const CRuntimeClass* record = CRuntimeClass::FromName("CTestCircle");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsCreatable());
    std::unique_ptr<CObject> created(record->CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetRuntimeClass(), &CTestCircle::s_runtimeClass);
    EXPECT_TRUE(created->IsKindOf(&CTestShape::s_runtimeClass));
    EXPECT_TRUE(created->IsKindOf(&CObject::s_runtimeClass));
    EXPECT_EQ(static_cast<CTestCircle*>(created.get())->m_nRadius, 7);

    // Each call makes a new object.
    std::unique_ptr<CObject> second(record->CreateObject());
    // The first object is still alive, so its address cannot have been reused and differing
    // pointers prove a second object.
    EXPECT_NE(second.get(), created.get());

    EXPECT_FALSE(CTestShape::s_runtimeClass.IsCreatable());
    // Asking a record that cannot create gives null, so callers may test the result instead of
    // calling IsCreatable first.
    EXPECT_EQ(CTestShape::s_runtimeClass.CreateObject(), nullptr);
    EXPECT_FALSE(CObject::s_runtimeClass.IsCreatable());
    EXPECT_EQ(CObject::s_runtimeClass.CreateObject(), nullptr);
}
