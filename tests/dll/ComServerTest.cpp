// The module's COM face through its real exports: class objects, factories,
// the live-object count behind DllCanUnloadNow, and the first-use setup.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "overlay/HandlerFacts.h"
#include "support/ModuleUnderTest.h"

namespace ssio::test {
namespace {

const GUID& kRW = kRWClsid;
const GUID& kRO = kROClsid;
const GUID& kDone = kDoneClsid;
// Every handler by the test's own identifiers: a row added to the handler
// table without one here stops the build of the test.
const GUID* const kEveryHandler[] = {&kRW, &kRO, &kDone};
static_assert(sizeof kEveryHandler / sizeof kEveryHandler[0] == kHandlerCount,
              "one class identifier per row of the handler table");
// One bit away from the read-write identifier.
const GUID kUnknown = {0x581FFA05, 0xFC33, 0x0003, {0x04, 0x02, 0x95, 0x00, 0x3A, 0x5C, 0xDE, 0x89}};

void* const kSentinel = reinterpret_cast<void*>(0x5A5A5A5A);

class ComServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Loaded()) << "cannot load " << BuiltModulePath().size(); }
  ModuleUnderTest module;
};

TEST_F(ComServer, FreshModuleCanUnload) { EXPECT_EQ(module.CanUnloadNow(), S_OK); }

TEST_F(ComServer, EachClassIdentifierGivesAFactory) {
  for (const GUID* clsid : kEveryHandler) {
    void* factory = kSentinel;
    ASSERT_EQ(module.GetClassObject(*clsid, IID_IClassFactory, &factory), S_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(factory)->Release(), 0u);
  }
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, LiveFactoryKeepsModuleLoadedUntilReleased) {
  ComRef<IClassFactory> factory = module.Factory(kRO);
  ASSERT_TRUE(factory);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  factory.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

// Requests the module refuses: the error, a cleared out pointer, and no
// object left behind to keep the module loaded.
struct Refusal {
  const char* name;
  bool throughFactory;  // CreateInstance on a factory of clsid, else DllGetClassObject
  const GUID* clsid;
  const GUID* iid;
  bool aggregated;  // CreateInstance with the factory itself as the outer object
  HRESULT expected;
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }

const Refusal kRefusals[] = {
    {"UnknownClass", false, &kUnknown, &IID_IClassFactory, false, CLASS_E_CLASSNOTAVAILABLE},
    {"FactoryAsOverlayIdentifier", false, &kDone, &IID_IShellIconOverlayIdentifier, false, E_NOINTERFACE},
    {"FactoryAsClassFactory2", false, &kDone, &IID_IClassFactory2, false, E_NOINTERFACE},
    {"FactoryAsDispatch", false, &kDone, &IID_IDispatch, false, E_NOINTERFACE},
    {"Aggregation", true, &kRO, &IID_IUnknown, true, CLASS_E_NOAGGREGATION},
    {"HandlerAsClassFactory", true, &kDone, &IID_IClassFactory, false, E_NOINTERFACE},
};

class ComServerRefusal : public ComServer, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ComServerRefusal, GivesTheErrorAndLeavesNoObject) {
  const Refusal& row = GetParam();
  void* ppv = kSentinel;
  if (row.throughFactory) {
    ComRef<IClassFactory> factory = module.Factory(*row.clsid);
    ASSERT_TRUE(factory);
    IUnknown* outer = row.aggregated ? reinterpret_cast<IUnknown*>(factory.Get()) : nullptr;
    EXPECT_EQ(factory->CreateInstance(outer, *row.iid, &ppv), row.expected);
  } else {
    EXPECT_EQ(module.GetClassObject(*row.clsid, *row.iid, &ppv), row.expected);
  }
  EXPECT_EQ(ppv, nullptr);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Requests, ComServerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(ComServer, FactoryAnswersIUnknown) {
  ComRef<IUnknown> unknown;
  ASSERT_EQ(module.GetClassObject(kRW, IID_IUnknown, unknown.Out()), S_OK);
  ComRef<IClassFactory> factory;
  EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, factory.Out()), S_OK);
  EXPECT_EQ(static_cast<void*>(factory.Get()), static_cast<void*>(unknown.Get()));
}

TEST_F(ComServer, NullOutPointersAreRefused) {
  EXPECT_EQ(module.GetClassObject(kRW, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(module.GetClassObject(kUnknown, IID_IClassFactory, nullptr), E_POINTER);
  ComRef<IClassFactory> factory = module.Factory(kRW);
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, nullptr), E_POINTER);
  ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRW);
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  factory.Reset();
  handler.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, LockServerDoesNotKeepTheModuleLoaded) {
  ComRef<IClassFactory> factory = module.Factory(kRW);
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, FactoryReferenceCountsAndDestroysAtZero) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(module.GetClassObject(kRO, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->AddRef(), 3u);
  EXPECT_EQ(factory->Release(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, EveryRequestMakesANewFactory) {
  ComRef<IClassFactory> first = module.Factory(kDone);
  ComRef<IClassFactory> second = module.Factory(kDone);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  first.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  second.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, HandlersCountAsLiveObjectsUntilTheirLastRelease) {
  ComRef<IClassFactory> factory = module.Factory(kRW);
  IShellIconOverlayIdentifier* handler = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier,
                                    reinterpret_cast<void**>(&handler)), S_OK);
  factory.Reset();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(handler->AddRef(), 2u);
  EXPECT_EQ(handler->Release(), 1u);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComServer, HandlerAnswersIUnknownAndRefusesOthers) {
  ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRO);
  ASSERT_TRUE(handler);
  ComRef<IUnknown> unknown;
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, unknown.Out()), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(handler.Get()));
  void* ppv = kSentinel;
  EXPECT_EQ(handler->QueryInterface(IID_IClassFactory, &ppv), E_NOINTERFACE);
  EXPECT_EQ(ppv, nullptr);
}

// Explorer asks for class objects on several apartment threads at once; the
// first-use setup must run once and no thread may see a partly written
// module path. Each round loads the module afresh.
TEST(ComServerFirstUse, RacingFirstRequestsAllSeeTheWholeModulePath) {
  const std::wstring expected = BuiltModulePath();
  for (int round = 0; round < 10; ++round) {
    ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::wstring> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() < kThreads) {
        }
        ComRef<IShellIconOverlayIdentifier> handler = module.Handler(kRW);
        if (!handler) return;
        // The module itself answers when the icon file is absent from its
        // folder, so ask for a file name that is never there: an index
        // answer carries the module path.
        wchar_t path[MAX_PATH] = {};
        int index = 0;
        DWORD flags = 0;
        if (handler->GetOverlayInfo(path, MAX_PATH, &index, &flags) == S_OK) seen[t] = path;
      });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_FALSE(seen[t].empty()) << "thread " << t;
      std::wstring folder = seen[t].substr(0, seen[t].find_last_of(L'\\'));
      EXPECT_EQ(folder, expected.substr(0, expected.find_last_of(L'\\')));
    }
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
  }
}

}  // namespace
}  // namespace ssio::test
