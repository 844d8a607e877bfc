// ComPtr against an object that counts its references, and a real system
// object (a memory stream) for query<T>().
#include "win/ComPtr.h"

#include <gtest/gtest.h>
#include <objidl.h>

#include <utility>
#include <vector>

namespace ssio {
namespace {

// An object with two interfaces, IUnknown and IPersist, that counts.
class Counted : public IPersist {
 public:
  ULONG references = 1;  // the creator's
  // Set in place of a delete, because the tests keep these objects on the stack and still read
  // them after the last release.
  bool destroyed = false;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist*>(this);
      // A successful query hands the caller a reference of its own, which the counts below
      // include.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override {
    if (--references == 0) destroyed = true;
    return references;
  }
  STDMETHODIMP GetClassID(CLSID* id) override {
    *id = CLSID_NULL;
    return S_OK;
  }
};

// Fills an out parameter as a COM call does: the caller receives an added reference. It overwrites
// the slot without looking at it, so a pointer held there must be released beforehand.
HRESULT MakeOut(Counted& object, IPersist** out) {
  object.AddRef();
  *out = &object;
  return S_OK;
}

TEST(ComPtr, CopiesAddAndMovesTakeOverAReference) {
  Counted object;
  {
    ComPtr<IPersist> first = ComPtr<IPersist>::Attach(&object);  // takes the creator's
    EXPECT_EQ(object.references, 1u);
    ComPtr<IPersist> copy(first);
    EXPECT_EQ(object.references, 2u);
    ComPtr<IPersist> moved(std::move(copy));
    EXPECT_FALSE(copy);
    EXPECT_EQ(object.references, 2u);
    ComPtr<IPersist> assigned;
    assigned = first;
    EXPECT_EQ(object.references, 3u);
    assigned = assigned;  // self-assignment keeps the object alive
    EXPECT_EQ(object.references, 3u);
    // Gives up the reference assigned held and takes over the one in moved without adding any: 3
    // becomes 2.
    assigned = std::move(moved);
    EXPECT_EQ(object.references, 2u);
    assigned = nullptr;
    EXPECT_EQ(object.references, 1u);
    // One reference in first and four in the vector make 5; leaving the block must release them
    // all.
    std::vector<ComPtr<IPersist>> many(4, first);  // copies in a container
    EXPECT_EQ(object.references, 5u);
  }
  EXPECT_TRUE(object.destroyed);
}

TEST(ComPtr, PutReleasesWhatWasHeldAndTakesTheAnswer) {
  Counted a, b;
  // Copy adds a reference where Attach takes one over, so the creator's stays and the count is 2.
  ComPtr<IPersist> owner = ComPtr<IPersist>::Copy(&a);
  EXPECT_EQ(a.references, 2u);
  ASSERT_EQ(MakeOut(b, owner.put()), S_OK);
  EXPECT_EQ(a.references, 1u);
  EXPECT_EQ(b.references, 2u);
  EXPECT_EQ(owner.get(), &b);
  // detach gives the pointer up without releasing it, so the test has to release that reference
  // itself.
  IPersist* raw = owner.detach();
  EXPECT_FALSE(owner);
  EXPECT_EQ(b.references, 2u);
  raw->Release();
  EXPECT_EQ(b.references, 1u);
}

TEST(ComPtr, QueryAsksTheObjectAndSaysWhyNot) {
  Counted object;
  ComPtr<IPersist> owner = ComPtr<IPersist>::Copy(&object);
  // Starts as a failure, so the S_OK below must have been written by query.
  HRESULT hr = E_FAIL;
  ComPtr<IUnknown> unknown = owner.query<IUnknown>(&hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(unknown);
  // The creator, owner and unknown hold one each. The failed query further down must leave this at
  // 3.
  EXPECT_EQ(object.references, 3u);
  ComPtr<IStream> none = owner.query<IStream>(&hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_FALSE(none);
  EXPECT_EQ(object.references, 3u);
  ComPtr<IPersist> empty;
  EXPECT_FALSE(empty.query<IUnknown>(&hr));
  // With no object to ask, query reports E_POINTER itself.
  EXPECT_EQ(hr, E_POINTER);
}

TEST(ComPtr, ASystemObjectThroughItsInterfaces) {
  ComPtr<IStream> stream;
  // TRUE makes the stream free its memory when it is finally released, so the test has no handle
  // to clean up.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
  ComPtr<ISequentialStream> sequential = stream.query<ISequentialStream>();
  ASSERT_TRUE(sequential);
  ULONG written = 0;
  EXPECT_EQ(sequential->Write("abc", 3, &written), S_OK);
  EXPECT_EQ(written, 3u);
  STATSTG stat = {};
  // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 3u);
}

}  // namespace
}  // namespace ssio
